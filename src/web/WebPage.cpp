/*
 * Connects the core's status log, person and poll timer to the page's script through Emscripten's
 * JavaScript glue. The log and timer use plain calls, while the file choosers, questions, errors
 * and repaint are EM_ASYNC_JS calls that suspend the C++ caller until the script's promise
 * settles. Text coming back from the script is copied into a buffer from _malloc, and Take turns
 * that buffer into a std::string and frees it. The open chooser packs the filter entry and the
 * path into a single "entry|path" string, which ChooseOpenFile splits apart again.
 */
#include "web/WebPage.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

EM_JS(void, sp_page_note, (const char* line), { Module.page.note(UTF8ToString(line)); });
EM_JS(void, sp_page_append, (const char* line), { Module.page.appendLog(UTF8ToString(line)); });
EM_JS(void, sp_page_clear, (), { Module.page.clearLog(); });
EM_JS(void, sp_page_drop_last, (), { Module.page.dropLastLogLine(); });
// The buffer is sized by lengthBytesUTF8 plus one byte for the terminator, and the C++ caller owns
// it; it must be released with free, which Take does.
EM_JS(char*, sp_page_log_text, (), {
    const text = Module.page.logText();
    const size = lengthBytesUTF8(text) + 1;
    const buffer = _malloc(size);
    stringToUTF8(text, buffer, size);
    return buffer;
});
EM_JS(void, sp_page_polling, (int on), { Module.page.setPolling(on !== 0); });

// The chosen file's path in the memory file system and the filter entry, "entry|path"; null when
// the person cancelled.
EM_ASYNC_JS(char*, sp_page_choose_open, (const char* filter, int entry), {
    const choice = await Module.page.chooseOpenFile(UTF8ToString(filter), entry);
    if (!choice)
        return 0;
    const text = choice.entry + "|" + choice.path;
    const size = lengthBytesUTF8(text) + 1;
    const buffer = _malloc(size);
    stringToUTF8(text, buffer, size);
    return buffer;
});
// Returns the chosen path in a buffer from _malloc, or 0 (a null pointer on the C++ side) when the
// script's promise yields nothing.
EM_ASYNC_JS(char*, sp_page_choose_save, (const char* filter, int entry), {
    const path = await Module.page.chooseSaveFile(UTF8ToString(filter), entry);
    if (!path)
        return 0;
    const size = lengthBytesUTF8(path) + 1;
    const buffer = _malloc(size);
    stringToUTF8(path, buffer, size);
    return buffer;
});
// Waits for the page's dialog to answer; any truthy answer becomes 1 and anything else becomes 0.
EM_ASYNC_JS(int, sp_page_confirm, (const char* text), { return (await Module.page.confirm(UTF8ToString(text))) ? 1 : 0; });
EM_ASYNC_JS(void, sp_page_error, (const char* text), { await Module.page.showError(UTF8ToString(text)); });
EM_ASYNC_JS(void, sp_page_repaint, (), { await Module.page.repaint(); });

namespace servoprog::web {

namespace {

// The unique_ptr frees the buffer when the function returns, after its bytes have been copied into
// the result. A null pointer gives an empty string, and std::free does nothing with null.
std::string Take(char* text)
{
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text ? std::string(text) : std::string();
}

}  // namespace

void BrowserSessionNotes::Note(std::string_view line) { sp_page_note(std::string(line).c_str()); }

void WebStatusLog::AppendLog(std::string_view line)
{
    const std::string text(line);
    sp_page_append(text.c_str());
    // Each appended line goes to both the page's log box and the session notes; ClearLog and
    // DropLastLogLine change only the box.
    notes_.Note(text);
}

void WebStatusLog::ClearLog() { sp_page_clear(); }

void WebStatusLog::DropLastLogLine() { sp_page_drop_last(); }

std::string WebStatusLog::LogText() const { return Take(sp_page_log_text()); }

std::optional<FileChoice> WebPerson::ChooseOpenFile(std::string_view filter, int filterEntry)
{
    char* answer = sp_page_choose_open(std::string(filter).c_str(), filterEntry);
    // A cancelled chooser gives nullopt here, not an empty path.
    if (!answer)
        return std::nullopt;
    const std::string text = Take(answer);
    // The split happens at the first bar, and the entry before it is digits, so a bar inside the
    // path stays in the path. For example, "1|/work/servo.svo" gives entry 1 and path
    // "/work/servo.svo".
    const auto bar = text.find('|');
    FileChoice choice;
    choice.filterEntry = std::atoi(text.substr(0, bar).c_str());
    choice.path = text.substr(bar + 1);
    return choice;
}

std::optional<std::string> WebPerson::ChooseSaveFile(std::string_view filter, int filterEntry)
{
    char* answer = sp_page_choose_save(std::string(filter).c_str(), filterEntry);
    if (!answer)
        return std::nullopt;
    return Take(answer);
}

bool WebPerson::Confirm(std::string_view text) { return sp_page_confirm(std::string(text).c_str()) != 0; }

void WebPerson::ShowError(std::string_view text) { sp_page_error(std::string(text).c_str()); }

void WebPerson::RepaintLog() { sp_page_repaint(); }

void WebPollTimer::Start()
{
    // The flag is kept locally, so IsRunning can answer without asking the page.
    running_ = true;
    sp_page_polling(1);
}

void WebPollTimer::Stop()
{
    running_ = false;
    sp_page_polling(0);
}

}  // namespace servoprog::web
