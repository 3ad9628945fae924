#pragma once

#include <QDialog>

class QLabel;

namespace servoprog::app {

// The firmware and module warning dialog: created hidden with the main window and shown by the
// firmware update.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    QLabel* Message() const { return message_; }

private:
    QLabel* message_ = nullptr;
};

}  // namespace servoprog::app
