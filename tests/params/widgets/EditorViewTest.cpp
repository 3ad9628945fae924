/*
 * Drives the editor view through real Qt widgets. The fixture builds EditorView over one model on
 * two pages, standard and reduced. Each test then either changes widgets and checks the model, or
 * decodes a block into the model and checks the widgets. Widgets are found by object names that
 * match the control names. Further tests check where controls sit on the pages, locale-dependent
 * captions and the TForm3 tuning dialog.
 */
#include "app/EditorView.h"
#include "app/TForm3.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/ShellState.h"
#include "params/ParamCodec.h"

namespace servoprog::app {
namespace {

using params::ControlId;

class EditorViewTest : public ::testing::Test {
protected:
    // Read by the model's family callback when it is called, so a test switches family by
    // assigning this field.
    int family = 850;
    params::EditorModel model{[this] { return family; }};
    ShellState shell;
    QWidget standard;
    QWidget reduced;
    std::unique_ptr<EditorView> view;

    // Both pages get the window size before the view places controls; captions run once the view
    // exists, and the pages are shown so that visibility checks mean something.
    void SetUp() override
    {
        standard.resize(760, 440);
        reduced.resize(760, 440);
        view = std::make_unique<EditorView>(model, &standard, &reduced);
        model.RunStartCaptions();
        standard.show();
        reduced.show();
    }
    template <typename T>
    T* Find(QWidget& page, const char* name)
    {
        // Adds a failure naming the widget when none is found.
        auto* widget = page.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString LabelText(const char* name) { return Find<QLabel>(standard, name)->text(); }
};

TEST_F(EditorViewTest, ClickingNarrowBandHalvesTheAngleShown)
{
    // Ticking Narrow Band halves the angle slider from 20 to 10, updates its caption and disables
    // SSR; a second click brings back 20 and enables SSR again.
    auto* nb = Find<QCheckBox>(standard, "ckNB");
    QTest::mouseClick(nb, Qt::LeftButton, {}, nb->rect().center());
    EXPECT_TRUE(model.Checked(ControlId::ckNB));
    EXPECT_TRUE(nb->isChecked());
    EXPECT_EQ(Find<QSlider>(standard, "rztrAngle")->value(), 10);
    EXPECT_EQ(LabelText("lbl2"), QStringLiteral("Servo Angle: 10"));
    EXPECT_FALSE(Find<QCheckBox>(standard, "ckSSR")->isEnabled());

    QTest::mouseClick(nb, Qt::LeftButton, {}, nb->rect().center());
    EXPECT_EQ(Find<QSlider>(standard, "rztrAngle")->value(), 20);
    EXPECT_TRUE(Find<QCheckBox>(standard, "ckSSR")->isEnabled());
}

TEST_F(EditorViewTest, DecodedValuesAppearWithoutBeingRoundedInTheModel)
{
    std::vector<std::uint8_t> block(95);
    // 0x88 in the flag byte ticks Narrow Band and overload protection, and 120 at byte 4 sets the
    // angle.
    block[37] = 0x88;
    block[4] = 120;
    block[53] = 153;
    block[57] = 73;
    block[54] = 14;
    params::ShowParams850(model, shell, block.data());

    EXPECT_EQ(Find<QSlider>(standard, "rztrAngle")->value(), 120);
    EXPECT_EQ(LabelText("lbl2"), QStringLiteral("Servo Angle: 120"));
    EXPECT_TRUE(Find<QCheckBox>(standard, "ckNB")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(standard, "ckOLpro")->isChecked());
    auto* l3 = Find<QDoubleSpinBox>(standard, "edtL3PWM");
    EXPECT_TRUE(l3->isEnabled());
    // Level 3 power 73 shows as 73 / 255 × 100 = 28.6 % with one decimal, while the model keeps
    // 28.627451 as a float; losing focus does not write the rounded text back into the model.
    EXPECT_EQ(l3->text(), QLocale().toString(28.6, 'f', 1) + QStringLiteral(" %"));
    EXPECT_EQ(model.Value(ControlId::edtL3PWM), static_cast<double>(28.627451f));
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(l3, &focusOut);
    EXPECT_EQ(model.Value(ControlId::edtL3PWM), static_cast<double>(28.627451f));
    // Byte 54 = 14 shows as 14 × 0.102 = 1.428, so 1.4 S.
    EXPECT_EQ(Find<QDoubleSpinBox>(standard, "edtL1Time")->text(), QLocale().toString(1.4, 'f', 1) + QStringLiteral(" S"));

    // A value beyond the person's range is shown as it is.
    block[58] = 255;
    params::ShowParams850(model, shell, block.data());
    // 255 × 0.102 = 26.01 shows as 26.0 and is kept unrounded in the model, even though it lies
    // past the range a person can enter.
    EXPECT_EQ(Find<QDoubleSpinBox>(standard, "edtL3Time")->text(), QLocale().toString(26.0, 'f', 1) + QStringLiteral(" S"));
    EXPECT_EQ(model.Value(ControlId::edtL3Time), 255 * 0.102);

    // Decoding a 438 block leaves the lost-signal list with two items and the angle slider with a
    // minimum of 130.
    family = 438;
    params::ShowParams438(model, shell, std::vector<std::uint8_t>(22).data());
    EXPECT_EQ(Find<QComboBox>(standard, "cbbLostPPM")->count(), 2);
    EXPECT_EQ(Find<QSlider>(standard, "rztrAngle")->minimum(), 130);

    // 855 values go to the reduced page: 7 at byte 54 reads as 0.7 s.
    std::vector<std::uint8_t> block855(95);
    block855[54] = 7;
    params::ShowParams855(model, shell, block855.data());
    EXPECT_EQ(Find<QLabel>(reduced, "lbl12")->text(), QStringLiteral("ProPTL: 0.7 s"));
    EXPECT_EQ(Find<QLabel>(reduced, "lbl13")->text(), QStringLiteral("PWM Power: %1 %").arg(QLocale().toString(39.2, 'f', 1)));
}

TEST_F(EditorViewTest, PersonsEditsReachTheModel)
{
    model.SetChecked(ControlId::ckOLpro, true);
    auto* edit = Find<QDoubleSpinBox>(standard, "edtL2PWM");
    edit->setValue(55.5);
    EXPECT_EQ(model.Value(ControlId::edtL2PWM), 55.5);

    auto* slider = Find<QSlider>(standard, "rztrPWM");
    slider->setValue(128);
    EXPECT_EQ(model.Position(ControlId::rztrPWM), 128);
    // 128 / 255 × 100 = 50.196, shown as 50.2 %.
    EXPECT_EQ(LabelText("lbl3"), QStringLiteral("PWM Power: 50.2 %"));

    auto* lost = Find<QComboBox>(standard, "cbbLostPPM");
    // Emitting activated directly stands for a person picking the third item.
    lost->activated(2);
    EXPECT_EQ(model.ItemIndex(ControlId::cbbLostPPM), 2);

    // A read-only box ignores the person.
    model.SetReadOnly(ControlId::ckSoftStart, true);
    auto* softStart = Find<QCheckBox>(standard, "ckSoftStart");
    QTest::mouseClick(softStart, Qt::LeftButton, {}, softStart->rect().center());
    EXPECT_FALSE(model.Checked(ControlId::ckSoftStart));
    EXPECT_FALSE(softStart->isChecked());
}

TEST_F(EditorViewTest, ControlsStayClearOfTheWindowsOwnAreas)
{
    // Each page has rectangles no control may cover. Every visible direct child must also fit
    // within 760 × 412 and must not overlap another child. Hidden children, such as rztrPPM, are
    // skipped.
    const QRect standardClear[] = {{636, 0, 124, 440}, {392, 240, 201, 81}, {16, 378, 24, 24}, {536, 352, 209, 49}};
    const QRect reducedClear[] = {{636, 0, 124, 440}, {64, 168, 185, 81}};
    const auto check = [](QWidget& page, const auto& clear) {
        std::vector<QRect> taken;
        for (auto* widget : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!widget->isVisible())
                continue;
            const QRect r = widget->geometry();
            EXPECT_TRUE(QRect(0, 0, 760, 412).contains(r)) << widget->objectName().toStdString();
            for (const QRect& area : clear)
                EXPECT_FALSE(r.intersects(area)) << widget->objectName().toStdString();
            for (const QRect& other : taken)
                EXPECT_FALSE(r.intersects(other)) << widget->objectName().toStdString();
            taken.push_back(r);
        }
        // Stops a page with nothing on it from passing every other check.
        EXPECT_FALSE(taken.empty());
    };
    check(standard, standardClear);
    check(reduced, reducedClear);
    EXPECT_FALSE(Find<QSlider>(standard, "rztrPPM")->isVisible());
}

TEST(EditorViewLocale, CaptionsUseTheLocalesDecimalSeparator)
{
    const QLocale before;
    // The German default is in place while the view is built and the captions run; restoring it
    // afterwards leaves the caption already written with a comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    params::EditorModel model([] { return 850; });
    QWidget standard;
    QWidget reduced;
    EditorView view(model, &standard, &reduced);
    model.RunStartCaptions();
    QLocale::setDefault(before);
    EXPECT_EQ(standard.findChild<QLabel*>(QStringLiteral("lbl3"))->text(), QStringLiteral("PWM Power: 39,2 %"));
}

TEST(TForm3Test, TuningDialogFollowsItsTrackBarsAndHidesOnOk)
{
    params::EditorModel model([] { return 850; });
    TForm3 dialog(model);
    // The dialog starts hidden and frameless, and its MinPower caption shows no number until the
    // track bar moves.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("vglblLabel1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("MinPower:"));

    dialog.show();
    auto* slider = dialog.findChild<QSlider*>(QStringLiteral("tb_min"));
    ASSERT_NE(slider, nullptr);
    // Moving the track bar to 7 writes 7.0 to the model and puts the number in the caption after
    // two spaces.
    slider->setValue(7);
    EXPECT_EQ(model.Value(ControlId::tb_min), 7.0);
    EXPECT_EQ(label->text(), QStringLiteral("MinPower:  7"));

    // Setting the model to 6.4 leaves the caption without a number, while 0 moves the track bar to
    // 2 and the caption follows.
    model.SetValue(ControlId::tb_samp, 6.4);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("vglblLabel2"))->text(), QStringLiteral("SysAmp:"));
    model.SetValue(ControlId::tb_samp, 0);
    EXPECT_EQ(dialog.findChild<QSlider*>(QStringLiteral("tb_samp"))->value(), 2);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("vglblLabel2"))->text(), QStringLiteral("SysAmp:  2"));

    // OK hides the dialog and keeps the value set through it.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(model.Value(ControlId::tb_min), 7.0);
}

}  // namespace
}  // namespace servoprog::app
