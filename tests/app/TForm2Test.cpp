/*
 * Checks TForm2, the borderless yes/no dialog. The tests cover its fixed geometry and fonts, the
 * background picture that covers the whole dialog, how AskFirmwareConfirmation shows it modally at
 * a place set by its parent and turns each answer into Confirmed, and how dragging the picture
 * moves it. The answer test reuses one dialog for every case, which shows that each answer
 * overwrites Confirmed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/TForm2.h"

namespace servoprog::app {
namespace {

TEST(TForm2Test, BorderlessDialogWithPictureTextAndTwoButtonsInPlace)
{
    TForm2 form;
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form.size(), QSize(442, 196));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    // Before any answer, Confirmed is 0.
    EXPECT_EQ(form.Confirmed, 0);

    // The picture img1 covers the dialog's whole client area, from (0, 0) to its full 442 by 196
    // size.
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("img1"))->geometry(), QRect(0, 0, 442, 196));
    const auto* label = form.findChild<QLabel*>(QStringLiteral("ilbl1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(16, 48, 417, 64));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(label->font().pixelSize(), 13);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_FALSE(label->autoFillBackground()) << "the picture shows through";
    // The question with the longest module name (8 characters) fits the label.
    const QString question = QStringLiteral(
        "Unable to determine the current module model.The firmware you currently select is suitable for module [ "
        "WWWWWWWW ].If you select an inappropriate firmware to update to the current module, it may cause damage.Please "
        "select YES to update, else please choose No.");
    // boundingRect with a width of 417, a height of 0 and word wrap measures the height the
    // wrapped text needs. It must not exceed the label's 64 pixels, or the last lines would be cut
    // off.
    EXPECT_LE(QFontMetrics(label->font()).boundingRect(QRect(0, 0, 417, 0), Qt::TextWordWrap, question).height(), 64);

    struct Button {
        const char* name;
        const char* text;
        QRect geometry;
    };
    // Both buttons share a top of 138 and a size of 113 by 33; only their x differs, 56 for Yes
    // and 264 for No.
    for (const Button& b : {Button{"btn1", "Yes", {56, 138, 113, 33}}, Button{"btn2", "No", {264, 138, 113, 33}}}) {
        const auto* button = form.findChild<QPushButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromLatin1(b.text)) << b.name;
        EXPECT_EQ(button->geometry(), b.geometry) << b.name;
        EXPECT_TRUE(button->font().bold()) << b.name;
        EXPECT_EQ(button->font().pixelSize(), 13) << b.name;
    }
}

TEST(TForm2Test, PictureIsDrawnAcrossTheWholeDialog)
{
    TForm2 form;
    // grab renders the dialog into a pixmap, which is then sampled as an image.
    const QImage picture = form.grab().toImage();
    ASSERT_EQ(picture.size(), QSize(442, 196));
    const QColor ground = picture.pixelColor(300, 100);
    // The sign is sampled near the top-left corner, at (28, 33); the ground is sampled at (300,
    // 100), right of the text's start.
    const QColor sign = picture.pixelColor(28, 33);
    EXPECT_LT(ground.lightness(), 60) << "dark ground";
    // Bounds and comparisons are used here instead of exact colours: the ground must be dark and
    // bluer than red, and the sign must be bright red with far less blue.
    EXPECT_GT(ground.blue(), ground.red());
    EXPECT_GT(sign.red(), 200) << "amber warning sign";
    EXPECT_GT(sign.red(), sign.blue() + 100);
}

TEST(TForm2Test, AnswerSetsConfirmedAndTheDialogStandsBesideTheMainWindow)
{
    struct Case {
        const char* description;
        std::function<void(TForm2&)> answer;
        bool yes;
    };
    const Case cases[] = {
        {"Yes", [](TForm2& form) { QTest::mouseClick(form.btn1(), Qt::LeftButton); }, true},
        {"No", [](TForm2& form) { QTest::mouseClick(form.btn2(), Qt::LeftButton); }, false},
        {"Escape counts as No", [](TForm2& form) { QTest::keyClick(&form, Qt::Key_Escape); }, false},
    };
    QWidget main;
    main.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    main.resize(752, 657);
    main.move(100, 50);
    main.show();
    TForm2 form(&main);
    for (const Case& c : cases) {
        // This comment explains the line that follows it.
        form.Confirmed = 1;  // as a Yes of an earlier update left it
        QPoint shownAt;
        QString shownText;
        // The callback is queued before AskFirmwareConfirmation and runs inside the dialog's modal
        // loop. It records the position and text while the dialog is shown, then answers, which
        // ends the loop.
        QTimer::singleShot(0, &form, [&] {
            shownAt = form.pos();
            shownText = form.ilbl1()->text();
            EXPECT_TRUE(form.isModal()) << c.description;
            c.answer(form);
        });
        // AskFirmwareConfirmation returns true only for Yes, and every case reuses the same
        // dialog.
        EXPECT_EQ(AskFirmwareConfirmation(&main, form, QStringLiteral("Update DS850?")), c.yes) << c.description;
        EXPECT_EQ(form.Confirmed, c.yes ? 1 : 0) << c.description;
        // (270, 250) is 170 right of and 200 below the main window's corner at (100, 50).
        EXPECT_EQ(shownAt, QPoint(270, 250)) << c.description;
        EXPECT_EQ(shownText, QStringLiteral("Update DS850?")) << c.description;
        // Answering hides the dialog again.
        EXPECT_FALSE(form.isVisible()) << c.description;
    }
}

TEST(TForm2Test, DraggingThePictureMovesTheDialog)
{
    TForm2 form;
    form.move(200, 100);
    form.show();
    QWidget* picture = form.img1();
    // The global point is mapped from the picture's current place, so events sent after the dialog
    // has moved still match where the pointer would be.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(picture->mapToGlobal(local)), Qt::LeftButton, buttons,
            Qt::NoModifier);
        QApplication::sendEvent(picture, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(300, 20), Qt::LeftButton);
    // The picture moves with the window, so the mouse stays over the point it pressed.
    const QPoint pressedAt = picture->mapToGlobal(QPoint(300, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 20), QPointF(pressedAt + QPoint(40, 25)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    send(QEvent::MouseButtonRelease, QPoint(340, 45), Qt::NoButton);
    // The press at (300, 20) and a global move of (40, 25) take the dialog from (200, 100) to
    // (240, 125); the release does not move it further.
    EXPECT_EQ(form.pos(), QPoint(240, 125));
}

}  // namespace
}  // namespace servoprog::app
