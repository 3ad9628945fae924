/*
 * Checks the editor's control style in three ways. It paints the check box indicator into a small
 * image and samples single pixels. It compares sub-control rectangles of a track bar, a level edit
 * and a check box with fixed rectangles. It checks that a list builds no drop-down view before it
 * is opened. ControlStyle supplies the QStyle asked for every drawing and rectangle here.
 */
#include "app/EditorStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>

#include <gtest/gtest.h>

namespace servoprog::app {
namespace {

namespace style = editor_style;

// The check box square drawn for the given state on the page ground, 16 x 16.
QImage Indicator(QStyle::State state)
{
    // The image starts in the page ground colour, so the indicator is judged against what it is
    // painted over.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(46, 33, 29));
    QStyleOptionButton option;
    option.rect = image.rect();
    option.state = state;
    QPainter painter(&image);
    style::ControlStyle()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, nullptr);
    return image;
}

// Rough colour classes, loose enough to tolerate anti-aliased edges.
bool IsLight(const QColor& c) { return c.red() > 160 && c.green() > 160 && c.blue() > 160; }
bool IsBlue(const QColor& c) { return c.blue() > 200 && c.red() < 80; }

TEST(EditorStyle, CheckedBoxShowsATickThatNoOtherStateShows)
{
    using S = QStyle::StateFlag;
    const struct {
        const char* description;
        QStyle::State state;
        bool tick;
        bool blueGround;
    } rows[] = {
        {"unchecked", S::State_Enabled | S::State_Off, false, false},
        {"unchecked under the mouse: blue edge only", S::State_Enabled | S::State_Off | S::State_MouseOver, false, false},
        {"unchecked with focus", S::State_Enabled | S::State_Off | S::State_HasFocus, false, false},
        {"checked", S::State_Enabled | S::State_On, true, true},
        {"checked with focus", S::State_Enabled | S::State_On | S::State_HasFocus, true, true},
        {"checked and disabled: a paler tick", S::State_On, true, false},
        {"unchecked and disabled", S::State_Off, false, false},
    };
    for (const auto& row : rows) {
        const QImage image = Indicator(row.state);
        // The tick's corner lies near (6, 11); the square's ground shows near (3, 4).
        EXPECT_EQ(IsLight(image.pixelColor(6, 11)), row.tick) << row.description;
        EXPECT_EQ(IsBlue(image.pixelColor(3, 4)), row.blueGround) << row.description;
        // The middle pixel may be blue only in rows whose ground is blue, so hovering colours the
        // edge without filling the square.
        EXPECT_FALSE(IsBlue(image.pixelColor(8, 8)) && !row.blueGround) << row.description;
    }
}

TEST(EditorStyle, ControlsKeepTheirPartsWhereTheyWere)
{
    QWidget page;
    auto* slider = style::TrackBar(&page);
    slider->setGeometry(0, 0, 340, 22);
    slider->setRange(1, 255);
    auto* edit = style::LevelEdit(&page, QStringLiteral(" S"));
    edit->setGeometry(0, 30, 100, 24);
    auto* box = style::CheckBox(&page);
    box->setGeometry(0, 60, 167, 24);
    page.show();

    QStyleOptionSlider bar;
    bar.initFrom(slider);
    bar.orientation = Qt::Horizontal;
    bar.minimum = 1;
    bar.maximum = 255;
    QStyleOptionSpinBox spin;
    spin.initFrom(edit);
    QStyleOptionButton check;
    check.initFrom(box);
    QStyle* s = style::ControlStyle();
    // Moves the handle to a value and asks the style where it now lies.
    const auto handleAt = [&](int value) {
        bar.sliderPosition = value;
        return s->subControlRect(QStyle::CC_Slider, &bar, QStyle::SC_SliderHandle, slider);
    };
    // The handle is 15 wide and travels 340 - 15 = 325 pixels over values 1 to 255, so 100 sits at
    // 99 / 254 × 325 ≈ 126.7, rounded to 127. The spin buttons take the right 15 pixels of the
    // 100-wide edit, split at y 12, and the check text starts 8 pixels after the 16-pixel square.
    const struct {
        const char* description;
        QRect actual;
        QRect expected;
    } rows[] = {
        {"track bar groove across the middle", s->subControlRect(QStyle::CC_Slider, &bar, QStyle::SC_SliderGroove, slider),
            {0, 7, 340, 8}},
        {"track bar handle at the minimum", handleAt(1), {0, 2, 15, 18}},
        {"track bar handle at 100", handleAt(100), {127, 2, 15, 18}},
        {"track bar handle at the maximum", handleAt(255), {325, 2, 15, 18}},
        {"level edit text field", s->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField, edit),
            {5, 2, 75, 20}},
        {"level edit up button", s->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp, edit), {84, 1, 15, 11}},
        {"level edit down button", s->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown, edit),
            {84, 12, 15, 11}},
        {"check box square", s->subElementRect(QStyle::SE_CheckBoxIndicator, &check, box), {0, 4, 16, 16}},
        {"check box text", s->subElementRect(QStyle::SE_CheckBoxContents, &check, box), {24, 0, 143, 24}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.description;
}

TEST(EditorStyle, ListKeepsItsDropDownUnmadeUntilItOpens)
{
    // A drop-down list made for every list box would cost start-up time for nothing.
    QWidget page;
    QComboBox* list = style::List(&page);
    list->addItems({QStringLiteral("Release"), QStringLiteral("Keep Position")});
    page.show();
    QApplication::processEvents();
    // No item view exists as a child after showing and handling events, yet the list already
    // reports its first item as current.
    EXPECT_EQ(list->findChild<QAbstractItemView*>(), nullptr);
    EXPECT_EQ(list->currentText(), QStringLiteral("Release"));
}

}  // namespace
}  // namespace servoprog::app
