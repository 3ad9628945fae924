#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace servoprog {

// Filter lists of the open and save dialogs; entries are numbered from 1.
inline constexpr std::string_view kOpenFilter =
    "Servo config file(*.svo)|*.svo|Servo firewire file(*.sfw)|*.sfw|Servo config file(*.svc)|*.svc";
inline constexpr std::string_view kSaveFilter = "Servo config file(*.svo)|*.svo";

struct FileChoice {
    std::string path;
    int filterEntry = 1;  // the entry the person left selected
};

// What the core asks of the person sitting at the program. Each front end implements it; tests
// use a scripted double.
class Person {
public:
    virtual ~Person() = default;
    // Was Shift held at the click that started the current command?
    virtual bool ShiftHeld() const = 0;
    // Modal open dialog with the given filter list and selected entry; nothing when cancelled.
    virtual std::optional<FileChoice> ChooseOpenFile(std::string_view filter, int filterEntry) = 0;
    // Modal save dialog; the file gets exactly the name chosen (no default extension).
    virtual std::optional<std::string> ChooseSaveFile(std::string_view filter, int filterEntry) = 0;
    // Modal yes/no question; true for yes.
    virtual bool Confirm(std::string_view text) = 0;
    // Modal error box with the text.
    virtual void ShowError(std::string_view text) = 0;
    // Paint the status log now, in the middle of a long transfer.
    virtual void RepaintLog() = 0;
};

}  // namespace servoprog
