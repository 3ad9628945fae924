#pragma once

#include <QString>

#include <functional>
#include <Qt>

#include <string>

#include "core/Person.h"

class QFileDialog;
class QWidget;

namespace servoprog::app {

// Turns a filter list written "Caption|*.ext|Caption|*.ext" into Qt's "Caption (*.ext);;..." form.
QStringList QtNameFilters(std::string_view filter);

// The key of the settings file that keeps the folder of the file last chosen in a file dialog.
inline constexpr std::string_view kLastFolderKey = "lastFolder";

// The person at the Qt window: modal dialogs parented to the main window, and the Shift state of
// the click that started the current command. The file dialogs open in the folder of the file last
// chosen, which the settings file keeps from one run to the next.
class QtPerson : public Person {
public:
    // settingsPath: the settings file that keeps the folder; empty: it is kept only for this run.
    QtPerson(QWidget& window, QWidget& logBox, std::string settingsPath = {});

    // The main window records the modifiers of the event that starts a command.
    void SetCommandModifiers(Qt::KeyboardModifiers modifiers) { modifiers_ = modifiers; }

    bool ShiftHeld() const override { return modifiers_.testFlag(Qt::ShiftModifier); }
    std::optional<FileChoice> ChooseOpenFile(std::string_view filter, int filterEntry) override;
    std::optional<std::string> ChooseSaveFile(std::string_view filter, int filterEntry) override;
    bool Confirm(std::string_view text) override;
    // Asks the yes/no questions instead of a message box (the firmware confirmation dialog).
    void SetConfirmDialog(std::function<bool(const QString&)> ask) { ask_ = std::move(ask); }
    void ShowError(std::string_view text) override;
    void RepaintLog() override;

    // The folder the next file dialog opens in; empty when none is known yet.
    const std::string& LastFolder() const { return lastFolder_; }

private:
    std::function<bool(const QString&)> ask_;
    void StartInLastFolder(QFileDialog& dialog) const;
    void RememberFolderOf(const std::string& file);

    QWidget& window_;
    QWidget& logBox_;
    std::string settingsPath_;
    std::string lastFolder_;
    Qt::KeyboardModifiers modifiers_ = Qt::NoModifier;
};

}  // namespace servoprog::app
