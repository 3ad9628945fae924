/*
 * Builds the controls of the two editor pages. Each control comes from an editor style function,
 * is placed at fixed page coordinates and is then handed to the binding under its control id,
 * which is how Widget later finds it. The standard page has five captioned track bars, the
 * overload rows and the right-column boxes and lists. The reduced page has two captioned bars and
 * an inversion box.
 */
#include "app/EditorView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QSlider>

#include "app/EditorStyle.h"

namespace servoprog::app {

using params::ControlId;
namespace style = editor_style;

namespace {

// Page coordinates. The standard page keeps clear the command column (x >= 636), the servo
// information box at (392, 240), the connection indicator at (16, 378) and the web link at
// (536, 352); the reduced page the command column and its information box at (64, 168).
constexpr int kLeft = 24;
constexpr int kLeftWidth = 340;
constexpr int kRight = 400;
constexpr int kRightWidth = 228;
constexpr int kCaptionHeight = 20;
constexpr int kBarHeight = 22;
constexpr int kRowHeight = 24;

}  // namespace

EditorView::EditorView(params::EditorModel& model, QWidget* standardPage, QWidget* reducedPage)
    : model_(model), binding_(new EditorBinding(model, this))
{
    // The model takes the default locale's decimal point (for example "," under a German locale)
    // before either page is built, so it is set before any control is bound.
    model_.SetDecimalSeparator(QLocale().decimalPoint().toStdString());
    BuildStandardPage(standardPage);
    BuildReducedPage(reducedPage);
}

void EditorView::BuildStandardPage(QWidget* page)
{
    // Track bars with their captions above them, down the left column.
    const struct {
        ControlId caption, bar;
    } bars[] = {
        {ControlId::lbl2, ControlId::rztrAngle}, {ControlId::lbl6, ControlId::rztrNeutral},
        {ControlId::lbl4, ControlId::rztrDamping}, {ControlId::lbl3, ControlId::rztrPWM},
        {ControlId::lbl5, ControlId::rztrSensi},
    };
    // Each caption and bar pair takes 20 + 22 + 6 = 48 pixels, so the five pairs leave y at 12 + 5
    // × 48 = 252, where the PPM bar goes.
    int y = 12;
    for (const auto& bar : bars) {
        auto* caption = style::Caption(page);
        caption->setGeometry(kLeft, y, kLeftWidth, kCaptionHeight);
        binding_->Bind(bar.caption, caption);
        auto* slider = style::TrackBar(page);
        slider->setGeometry(kLeft, y + kCaptionHeight, kLeftWidth, kBarHeight);
        binding_->Bind(bar.bar, slider);
        y += kCaptionHeight + kBarHeight + 6;
    }
    auto* ppm = style::TrackBar(page);
    ppm->setGeometry(kLeft, y, kLeftWidth, kBarHeight);
    binding_->Bind(ControlId::rztrPPM, ppm);  // always hidden

    // Overload protection: the box, then one row per level with its time and power edits.
    auto* overload = style::CheckBox(page);
    binding_->Bind(ControlId::ckOLpro, overload);
    // The box sits 4 pixels below the PPM bar's top (at 256), and y then moves on by 34 to 286 for
    // the first level row.
    overload->move(kLeft, y + 4);
    overload->resize(style::CheckBoxWidth(overload), kRowHeight);
    y += 4 + kRowHeight + 6;
    const ControlId headings[] = {ControlId::lbl8, ControlId::lbl9, ControlId::lbl10};
    // The level index also picks the heading from the three-entry headings array, so
    // kOverloadEdits must not have more than three entries.
    for (std::size_t level = 0; level < params::kOverloadEdits.size(); ++level) {
        auto* heading = style::Caption(page);
        heading->setGeometry(kLeft, y, 78, kRowHeight);
        binding_->Bind(headings[level], heading);
        auto* time = style::LevelEdit(page, QStringLiteral(" S"));
        // The heading ends at x 102, the time edit spans 108 to 208 and the power edit spans 216
        // to 316, all inside the 340-pixel left column.
        time->setGeometry(kLeft + 84, y, 100, kRowHeight);
        binding_->Bind(params::kOverloadEdits[level].time, time);
        auto* power = style::LevelEdit(page, QStringLiteral(" %"));
        power->setGeometry(kLeft + 192, y, 100, kRowHeight);
        binding_->Bind(params::kOverloadEdits[level].power, power);
        y += kRowHeight + 4;
    }

    // Mode boxes and lists down the right column, above the servo information box.
    auto* softStart = style::CheckBox(page);
    binding_->Bind(ControlId::ckSoftStart, softStart);
    softStart->setGeometry(kRight, 12, style::CheckBoxWidth(softStart), kRowHeight);
    auto* levels = style::List(page);
    // The list is right-aligned in the right column: x = 400 + 228 − 110 = 518, so it ends at 628,
    // short of the command column at 636.
    levels->setGeometry(kRight + kRightWidth - 110, 12, 110, kRowHeight);
    levels->setMaxVisibleItems(11);
    binding_->Bind(ControlId::cbbsoftstart, levels);

    int boxY = 48;
    // The three boxes land at y 48, 78 and 108, leaving boxY at 138.
    for (ControlId id : {ControlId::ckInv, ControlId::ckNB, ControlId::ckSSR}) {
        auto* box = style::CheckBox(page);
        binding_->Bind(id, box);
        box->setGeometry(kRight, boxY, style::CheckBoxWidth(box), kRowHeight);
        boxY += kRowHeight + 6;
    }
    auto* lostHeading = style::Caption(page);
    // The heading lands at y 146 and the list 24 pixels lower, at 170.
    lostHeading->setGeometry(kRight, boxY + 8, kRightWidth, kCaptionHeight);
    binding_->Bind(ControlId::lbl7, lostHeading);
    auto* lost = style::List(page);
    lost->setGeometry(kRight, boxY + 8 + kCaptionHeight + 4, 190, 26);
    binding_->Bind(ControlId::cbbLostPPM, lost);
}

void EditorView::BuildReducedPage(QWidget* page)
{
    const struct {
        ControlId caption, bar;
    } bars[] = {{ControlId::lbl13, ControlId::rztr3}, {ControlId::lbl12, ControlId::rztr2}};
    // The pairs start at y 24 and 78, which puts the inversion box at 132; it ends at 156, above
    // the information box at y 168.
    int y = 24;
    for (const auto& bar : bars) {
        auto* caption = style::Caption(page);
        caption->setGeometry(64, y, 380, kCaptionHeight);
        binding_->Bind(bar.caption, caption);
        auto* slider = style::TrackBar(page);
        slider->setGeometry(64, y + kCaptionHeight, 380, kBarHeight);
        binding_->Bind(bar.bar, slider);
        y += kCaptionHeight + kBarHeight + 12;
    }
    auto* inversion = style::CheckBox(page);
    binding_->Bind(ControlId::ck1, inversion);
    inversion->setGeometry(64, y, style::CheckBoxWidth(inversion), kRowHeight);
}

}  // namespace servoprog::app
