#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/Session.h"
#include "files/FileIo.h"

namespace servoprog::commands {

// Logged by Save instead of writing a file when the servo family in use has no parameter layout
// (760 or none): there would be nothing to put in the file, and an existing file is kept.
inline constexpr std::string_view kNothingSaved =
    "Nothing saved: no servo family with a parameter layout is identified.";

// The hidden display modes of Shift + Save, in the order their tags are looked for in the log.
enum class DisplayMode {
    Show438,       // "qk438": family 438 on the standard page
    Show850,       // "qk850": family 850 on the standard page
    Show851,       // "qk851": family 851 on the standard page
    ShowReduced,   // "qkupl": the reduced page of family 855; the servo family is kept
    ProgressTest,  // "qklog": the log counts 1% to 99% in 20 ms steps
};

// The tag that selects a display mode, e.g. "qk850".
std::string_view DisplayModeTag(DisplayMode mode);

// The display mode whose tag the text contains, the first in the order above; none without a tag.
std::optional<DisplayMode> FindDisplayMode(std::string_view logText);

// Shows a display mode: sets the servo family where the mode has one (before the decoder runs, so
// the editor rules see it), decodes a zero-filled block of the family's size and shows its page.
void RunDisplayMode(Session& session, DisplayMode mode);

enum class FileOutcome {
    Cancelled,      // the dialog was cancelled: nothing done, nothing logged
    Decoded,        // Open: the file is in ParamBlock and shown in the editor
    Kept,           // Open with family 760 or none: the file is in ParamBlock; nothing shown or logged
    Refused,        // Open: kIncorrectConfigFile logged, the editor kept its values
    Saved,          // Save: the file holds the encoded block; nothing logged
    NothingSaved,   // Save with family 760 or none: kNothingSaved logged, no file touched
    DisplayMode,    // Shift + Save showed a display mode; no file touched
    FileError,      // the file could not be read or written: error box, nothing logged, nothing changed
};

// What an Open or Save came to, for a front end that reports more than the log shows.
struct FileResult {
    FileOutcome outcome = FileOutcome::Cancelled;
    std::string path;                 // the file chosen; empty when none was
    std::vector<std::uint8_t> bytes;  // Open: the bytes read (at most one past the size asked for); Save: the bytes written
    std::string error;                // FileError: the text of the error box, naming the file and the reason
    std::optional<commands::DisplayMode> mode;  // DisplayMode: the mode shown
};

// Open (imgOpenClick): asks for a parameter file (entry 1 of the open filter list) and opens it.
FileResult Open(Session& session);

// Opens a parameter file for the servo family in use: a file of the family's size (22 bytes for
// 438, else 95) goes into ParamBlock and is shown with the family's decoder; a file of another
// size, or one whose 851 marker ('V' '3' at bytes 93 and 94) does not fit family 850 or 851, is
// refused with kIncorrectConfigFile. Families 760 and none keep the bytes silently.
FileResult OpenFile(Session& session, const std::string& path);

// Save (imgSaveClick): with Shift held and a display-mode tag in the log, shows that mode;
// otherwise asks for a file name (entry 1 of the save filter list) and saves under exactly it.
// write replaces the system's write step of the save (tests make it fail part way).
FileResult Save(Session& session, const files::WriteStep& write = {});

// Encodes the editor into ParamBlock with the family's encoder (family 851 also gets its marker)
// and saves the family's bytes, 95 or 22, under exactly the given name, all or nothing. A failed
// save leaves ParamBlock and any file under that name as they were. Families 760 and none log
// kNothingSaved and touch no file.
FileResult SaveFile(Session& session, const std::string& path, const files::WriteStep& write = {});

}  // namespace servoprog::commands
