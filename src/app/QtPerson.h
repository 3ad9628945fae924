#pragma once

#include <QString>
#include <Qt>

#include "core/Person.h"

class QWidget;

namespace servoprog::app {

// Turns a filter list written "Caption|*.ext|Caption|*.ext" into Qt's "Caption (*.ext);;..." form.
QStringList QtNameFilters(std::string_view filter);

// The person at the Qt window: modal dialogs parented to the main window, and the Shift state of
// the click that started the current command.
class QtPerson : public Person {
public:
    QtPerson(QWidget& window, QWidget& logBox) : window_(window), logBox_(logBox) {}

    // The main window records the modifiers of the event that starts a command.
    void SetCommandModifiers(Qt::KeyboardModifiers modifiers) { modifiers_ = modifiers; }

    bool ShiftHeld() const override { return modifiers_.testFlag(Qt::ShiftModifier); }
    std::optional<FileChoice> ChooseOpenFile(std::string_view filter, int filterEntry) override;
    std::optional<std::string> ChooseSaveFile(std::string_view filter, int filterEntry) override;
    bool Confirm(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void RepaintLog() override;

private:
    QWidget& window_;
    QWidget& logBox_;
    Qt::KeyboardModifiers modifiers_ = Qt::NoModifier;
};

}  // namespace servoprog::app
