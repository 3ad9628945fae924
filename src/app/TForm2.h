#pragma once

#include <QDialog>
#include <QPointF>
#include <QString>

class QLabel;
class QMouseEvent;
class QPushButton;

namespace servoprog::app {

// The firmware confirmation dialog: created hidden with the main window and shown modally by the
// firmware update when the servo's model cannot be established. A borderless 442 x 196 window
// filled by its picture img1, which also moves it; the question in ilbl1; "Yes" (btn1) and "No"
// (btn2).
class TForm2 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 196;

    explicit TForm2(QWidget* parent = nullptr);

    // 0 when created; Yes sets it to 1, No to 0.
    int Confirmed = 0;

    QWidget* img1() const { return img1_; }
    QLabel* ilbl1() const { return ilbl1_; }
    QPushButton* btn1() const { return btn1_; }
    QPushButton* btn2() const { return btn2_; }

    void btn1Click();
    void btn2Click();
    // Moves the window as if its caption were pressed; without a window manager that can, the
    // dialog follows the mouse itself until the button is released.
    void img1MouseDown(QMouseEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* img1_ = nullptr;
    QLabel* ilbl1_ = nullptr;
    QPushButton* btn1_ = nullptr;
    QPushButton* btn2_ = nullptr;
    bool dragging_ = false;
    QPointF dragOffset_;
};

// Asks the firmware question through the dialog: the text goes into ilbl1, the dialog is placed
// 170 pixels right of and 200 pixels below the main window's top left corner and shown modally.
// True for Yes. Closing it any other way (Escape) counts as No.
bool AskFirmwareConfirmation(QWidget* mainWindow, TForm2& form, const QString& text);

}  // namespace servoprog::app
