#pragma once

#include "commands/Session.h"
#include "params/Families.h"

#include <cstdint>
#include <vector>

namespace servoprog::commands {

// The three commands that move parameters between the editor and the servo, and the raw dump
// loader behind Shift + Write. Every front end runs these same functions over its session: the
// window's "Read", "Write" and "Default" buttons (imgReadClick, img5Click,
// vgcrnrbtnCornerButton9Click) and the command line. They reach the person only through the
// session's Person and status log; each outcome is one log line in the program's own words, and
// the result below tells a front end without a screen how the command ended.
//
// Each command checks the link state before any transfer and retries nothing. Every block read
// from or written to the servo is recorded in the session log file with bank, address and bytes,
// and a failed transfer adds the transport's reason there.

enum class CommandResult {
    Done,            // the success line is logged (a Read of family 760 ends silently)
    TuningShown,     // Shift + Read with the access word in the log: the tuning dialog is shown
    NotConnected,    // refused before any transfer: no adapter, a poll cycle unfinished, no family
    NotIdentified,   // Read: a 438 not present, or an identity record of no known family
    ReadFailed,      // the servo's block could not be read
    NoDump,          // Shift + Write: no raw dump was loaded, nothing was sent
    WriteFailed,     // the servo did not take the block
    DefaultRefused,  // Default: the servo's answer was not 0xAA, or there was none
};

// Done and TuningShown; every other result has its error line in the log (or, for Default without
// an adapter, nothing at all).
constexpr bool Succeeded(CommandResult result)
{
    return result == CommandResult::Done || result == CommandResult::TuningShown;
}

// A short English name of a result, for a command line's messages ("not connected").
const char* ResultName(CommandResult result);

// The word that, typed into the status log, lets Shift + Read open the tuning dialog.
inline constexpr std::string_view kTuningAccessWord = "tidal";

// Read: identifies the servo, reads its parameter block and shows it in the editor, the servo
// information labels and ServoFamily / ServoName. With Shift held, the access word in the log and
// a tuning dialog offered by the front end, it shows that dialog instead and does nothing else.
CommandResult ReadCommand(Session& session);

// Write: reads the servo's block into the parameter block, merges the editor's values into it and
// writes it back; family 760 gets its block back unchanged. With Shift held, the raw-dump write:
// a raw dump chosen by the person is written to the servo as it is, without the editor.
CommandResult WriteCommand(Session& session);

enum class WriteMode {
    Merge,    // read, merge the editor, write
    RawDump,  // "High Level Write Mode!": a raw dump from the open dialog, as it is
};
// The Write of the given mode whatever the Shift state, for a front end that names the mode.
CommandResult WriteCommand(Session& session, WriteMode mode);

// What Write would send, without sending it: the servo's block as read now, and the same block
// with the editor's values merged in (the family's block length each). Nothing is logged on
// success; a refusal or failed read logs Write's own error line.
struct WritePreview {
    CommandResult result = CommandResult::NotConnected;
    std::vector<std::uint8_t> before, after;
};
WritePreview PreviewWrite(Session& session);

// Default: asks the servo to restore its factory settings. Without an adapter, or while a poll
// cycle is unfinished, it does nothing and logs nothing.
CommandResult DefaultCommand(Session& session);

enum class RawDumpLoad {
    Loaded,   // the dump's bytes are in the block
    Refused,  // dialog cancelled, file too long, or its message (Error 701 / 702) logged
    Aborted,  // the file could not be read, or a line is missing or not a number: an error box
              // names the problem and the command ends there
};

// Lets the person choose a raw dump (*.svc, entry 3 of the open dialog's filters), deciphers it
// with the session's raw dump key and checks all of it against ServoName. Only a dump that passes
// every check is copied over the first bytes of the block; otherwise the block is left as it was.
RawDumpLoad LoadRawDump(Session& session, params::ParamBlock& block);
// The same for a file already chosen.
RawDumpLoad LoadRawDumpFile(Session& session, const std::string& path, params::ParamBlock& block);

}  // namespace servoprog::commands
