/*
 * Exercises EditorModel, the control state behind the editor: positions, ranges, checks, values,
 * list items and captions, each keyed by ControlId. Setting a bar position, check or value runs
 * that control's rule only when the stored state actually changes, and those rules update
 * captions, rescale the angle or enable other controls. The Editor helper gives each model a
 * family callback that reads its family field and a listener that records, in order, every
 * ControlId reported as changed. Families 850, 851 and 438 differ in how the narrow-band and SSR
 * boxes interact, and the tests check each.
 */
#include "params/EditorModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace servoprog::params {
namespace {

using C = ControlId;

// The family is a field read through the callback, so a test can switch it after construction and
// the model uses the new value on its next rule.
struct Editor {
    int family = 850;
    EditorModel model{[this] { return family; }};
    std::vector<ControlId> changes;

    Editor()
    {
        model.AddListener([this](ControlId id) { changes.push_back(id); });
    }
    int Count(ControlId id) const { return static_cast<int>(std::count(changes.begin(), changes.end(), id)); }
};

TEST(EditorModel, StartsWithTheDesignedValuesAndCaptions)
{
    Editor e;
    EXPECT_EQ(e.model.Text(C::lbl2), "Servo Angle:");
    // Before RunStartCaptions the captions hold their designed text; after it they are built from
    // the designed positions, such as PWM 100 giving 100 x 20/51 = 39.2 % and rztr2 60 giving 6.0
    // s.
    e.model.RunStartCaptions();
    EXPECT_EQ(e.model.Text(C::lbl2), "Servo Angle: 21");
    EXPECT_EQ(e.model.Text(C::lbl6), "Servo Neutral: 0");
    EXPECT_EQ(e.model.Text(C::lbl4), "Damping Factor: 50");
    EXPECT_EQ(e.model.Text(C::lbl3), "PWM Power: 39.2 %");
    EXPECT_EQ(e.model.Text(C::lbl5), "Sensitivity: High");
    EXPECT_EQ(e.model.Text(C::lbl13), "PWM Power: 39.2 %");
    EXPECT_EQ(e.model.Text(C::lbl12), "ProPTL: 6.0 s");
    EXPECT_EQ(e.model.Text(C::vglblLabel1), "MinPower:");
    EXPECT_EQ(e.model.Text(C::vglblLabel2), "SysAmp:");

    EXPECT_EQ(e.model.Items(C::cbbLostPPM), (std::vector<std::string>{"Release", "Keep Position", "Go Neutral Position"}));
    EXPECT_EQ(e.model.ItemIndex(C::cbbLostPPM), 0);
    EXPECT_EQ(e.model.Items(C::cbbsoftstart).size(), 11u);
    EXPECT_EQ(e.model.Items(C::cbbsoftstart).back(), "Level 11");
    // The soft-start list holds eleven items with nothing selected, and all six overload edits
    // start disabled.
    EXPECT_EQ(e.model.ItemIndex(C::cbbsoftstart), -1);
    EXPECT_FALSE(e.model.Visible(C::rztrPPM));
    for (ControlId id : {C::edtL1Time, C::edtL2Time, C::edtL3Time, C::edtL1PWM, C::edtL2PWM, C::edtL3PWM})
        EXPECT_FALSE(e.model.Enabled(id)) << ControlName(id);
    EXPECT_EQ(e.model.Value(C::edtL2Time), 5.0);
    EXPECT_EQ(e.model.Value(C::edtL3PWM), 29.0);
    EXPECT_EQ(e.model.Value(C::tb_samp), 6.0);
    EXPECT_EQ(ControlByName("rztrAngle"), C::rztrAngle);
}

TEST(EditorModel, CaptionFormats)
{
    Editor e;
    // PWM captions show the percentage to one decimal, rztr2 shows tenths of a second (255 gives
    // 25.5 s), and sensitivity positions 0 to 3 name Ultra High down to Low.
    const struct {
        ControlId bar;
        int position;
        ControlId caption;
        const char* text;
    } cases[] = {
        {C::rztrPWM, 128, C::lbl3, "PWM Power: 50.2 %"},   {C::rztrPWM, 255, C::lbl3, "PWM Power: 100.0 %"},
        {C::rztr3, 101, C::lbl13, "PWM Power: 39.6 %"},    {C::rztr2, 255, C::lbl12, "ProPTL: 25.5 s"},
        {C::rztr2, 0, C::lbl12, "ProPTL: 0.0 s"},          {C::rztrNeutral, -5, C::lbl6, "Servo Neutral: -5"},
        {C::rztrSensi, 0, C::lbl5, "Sensitivity: Ultra High"}, {C::rztrSensi, 2, C::lbl5, "Sensitivity: Medium"},
        {C::rztrSensi, 3, C::lbl5, "Sensitivity: Low"},    {C::rztrDamping, 600, C::lbl4, "Damping Factor: 600"},
    };
    for (const auto& c : cases) {
        e.model.SetPosition(c.bar, c.position);
        EXPECT_EQ(e.model.Text(c.caption), c.text);
    }
    // The loop left rztr2 at 0, so going back to the designed 60 is a change and rewrites the
    // caption.
    e.model.SetPosition(C::rztr2, 60);
    EXPECT_EQ(e.model.Text(C::lbl12), "ProPTL: 6.0 s");
}

TEST(EditorModel, DecimalSeparatorComesFromTheSetting)
{
    Editor e;
    e.model.RunStartCaptions();
    // Changing the separator rewrites the existing captions at once, with no position change.
    e.model.SetDecimalSeparator(",");
    EXPECT_EQ(e.model.Text(C::lbl3), "PWM Power: 39,2 %");
    EXPECT_EQ(e.model.Text(C::lbl13), "PWM Power: 39,2 %");
    e.model.SetPosition(C::rztr2, 61);
    EXPECT_EQ(e.model.Text(C::lbl12), "ProPTL: 6,1 s");
}

TEST(EditorModel, TrackBarClampsAndRunsItsRuleOnlyOnAChange)
{
    Editor e;
    // rztr3 already holds 100, so no rule runs: the caption keeps its designed text and the
    // listener hears nothing.
    e.model.SetPosition(C::rztr3, 100);  // already 100
    EXPECT_EQ(e.model.Text(C::lbl13), "PWM Power:");
    EXPECT_TRUE(e.changes.empty());

    // 400 clamps to the angle maximum 255 and the caption follows the clamped value; -3 clamps to
    // the damping minimum 50.
    e.model.SetPosition(C::rztrAngle, 400);
    EXPECT_EQ(e.model.Position(C::rztrAngle), 255);
    EXPECT_EQ(e.model.Text(C::lbl2), "Servo Angle: 255");
    e.model.SetPosition(C::rztrDamping, -3);
    EXPECT_EQ(e.model.Position(C::rztrDamping), 50);
}

TEST(EditorModel, RangeChangesKeepMaximumAboveMinimumAndPullThePositionIn)
{
    Editor e;
    e.model.SetPosition(C::rztrAngle, 200);
    e.model.SetMaximum(C::rztrAngle, 100);
    EXPECT_EQ(e.model.Position(C::rztrAngle), 100);
    EXPECT_EQ(e.model.Text(C::lbl2), "Servo Angle: 100");

    // The maximum is kept one above the minimum, so 1 becomes 2; a minimum is capped one below the
    // maximum, so 9 against 2 gives 1, and 700 against 600 gives 599, which also pulls the damping
    // position up.
    e.model.SetMaximum(C::rztrAngle, 1);  // at the minimum
    EXPECT_EQ(e.model.Maximum(C::rztrAngle), 2);
    e.model.SetMinimum(C::rztrAngle, 9);  // above the maximum
    EXPECT_EQ(e.model.Minimum(C::rztrAngle), 1);

    e.model.SetMinimum(C::rztrDamping, 700);
    EXPECT_EQ(e.model.Minimum(C::rztrDamping), 599);
    EXPECT_EQ(e.model.Position(C::rztrDamping), 599);
}

TEST(EditorModel, NarrowBandAndSsrRescaleTheAngle)
{
    // SSR divides the angle by 2.47 and multiplies it back, truncating each way: 100 gives 40, and
    // 40 x 2.47 = 98.8 gives 98; narrow band halves and doubles, and the other box is disabled
    // while one is checked.
    const struct {
        const char* what;
        ControlId box;
        int angle, checked, unchecked;
    } cases[] = {
        {"narrow band 21", C::ckNB, 21, 10, 20},
        {"SSR 100", C::ckSSR, 100, 40, 98},
        {"SSR 247", C::ckSSR, 247, 99, 244},
        {"narrow band 200 asks for 400 on the way back", C::ckNB, 200, 100, 200},
    };
    for (const auto& c : cases) {
        // A fresh Editor per case, so family and angle start from the designed state.
        Editor e;
        const ControlId other = c.box == C::ckNB ? C::ckSSR : C::ckNB;
        e.model.SetPosition(C::rztrAngle, c.angle);
        e.model.SetChecked(c.box, true);
        EXPECT_EQ(e.model.Position(C::rztrAngle), c.checked) << c.what;
        EXPECT_FALSE(e.model.Enabled(other)) << c.what;
        e.model.SetChecked(c.box, false);
        EXPECT_EQ(e.model.Position(C::rztrAngle), c.unchecked) << c.what;
        EXPECT_TRUE(e.model.Enabled(other)) << c.what;
    }

    Editor e;
    e.model.SetPosition(C::rztrAngle, 200);
    e.model.SetChecked(C::ckSSR, true);  // 80
    // The angle is set again while SSR is checked, so the way back asks for more than the range
    // and is clamped to its maximum, 255.
    e.model.SetPosition(C::rztrAngle, 200);
    e.model.SetChecked(C::ckSSR, false);  // asks for 494
    EXPECT_EQ(e.model.Position(C::rztrAngle), 255);
}

TEST(EditorModel, ModeBoxesExcludeEachOther)
{
    // For 850 and 851, checking narrow band while SSR is checked is refused: the box stays
    // unchecked and disabled, and the angle is not rescaled.
    for (int family : {850, 851}) {
        Editor e;
        e.family = family;
        e.model.SetChecked(C::ckSSR, true);
        const int angle = e.model.Position(C::rztrAngle);
        e.model.SetChecked(C::ckNB, true);
        EXPECT_FALSE(e.model.Checked(C::ckNB)) << family;
        EXPECT_TRUE(e.model.Checked(C::ckSSR)) << family;
        EXPECT_EQ(e.model.Position(C::rztrAngle), angle) << family;
        EXPECT_FALSE(e.model.Enabled(C::ckNB)) << family;
    }
    Editor e;
    e.family = 851;
    // For 851, checking narrow band disables SSR but leaves the angle at 21, unlike 850, where 21
    // becomes 10.
    e.model.SetChecked(C::ckNB, true);
    EXPECT_EQ(e.model.Position(C::rztrAngle), 21);
    EXPECT_FALSE(e.model.Enabled(C::ckSSR));
}

TEST(EditorModel, Family438ModeBoxesAreIndependent)
{
    // For 438 the two boxes neither exclude each other nor rescale the angle.
    Editor e;
    e.family = 438;
    e.model.SetChecked(C::ckNB, true);
    e.model.SetChecked(C::ckSSR, true);
    EXPECT_TRUE(e.model.Checked(C::ckNB));
    EXPECT_TRUE(e.model.Checked(C::ckSSR));
    EXPECT_TRUE(e.model.Enabled(C::ckNB));
    EXPECT_TRUE(e.model.Enabled(C::ckSSR));
    EXPECT_EQ(e.model.Position(C::rztrAngle), 21);
}

TEST(EditorModel, OverloadBoxEnablesTheSixEditsWithoutTouchingValues)
{
    Editor e;
    // Values set by code survive the box toggling on and off: 28.627451 stays, and so does the
    // designed 1.5 s.
    e.model.SetValue(C::edtL3PWM, 28.627451);
    e.model.SetChecked(C::ckOLpro, true);
    EXPECT_TRUE(e.model.Enabled(C::edtL1Time));
    EXPECT_TRUE(e.model.Enabled(C::edtL3PWM));
    e.model.SetChecked(C::ckOLpro, false);
    for (ControlId id : {C::edtL1Time, C::edtL2Time, C::edtL3Time, C::edtL1PWM, C::edtL2PWM, C::edtL3PWM})
        EXPECT_FALSE(e.model.Enabled(id)) << ControlName(id);
    EXPECT_EQ(e.model.Value(C::edtL3PWM), 28.627451);
    EXPECT_EQ(e.model.Value(C::edtL1Time), 1.5);
}

TEST(EditorModel, SpinEditKeepsCodeValuesAndLimitsThePerson)
{
    Editor e;
    // SetValue stores any number, while EnterValue limits the entry to the edit's range: 26.01
    // becomes the time maximum 10.5 and 5 % the power minimum 29; after SetMaxValue(18), 17.3 is
    // accepted.
    e.model.SetValue(C::edtL1Time, 26.01);
    EXPECT_EQ(e.model.Value(C::edtL1Time), 26.01);
    e.model.EnterValue(C::edtL1Time, 26.01);
    EXPECT_EQ(e.model.Value(C::edtL1Time), 10.5);
    e.model.EnterValue(C::edtL1PWM, 5);
    EXPECT_EQ(e.model.Value(C::edtL1PWM), 29.0);
    e.model.SetMaxValue(C::edtL1Time, 18);
    e.model.EnterValue(C::edtL1Time, 17.3);
    EXPECT_EQ(e.model.Value(C::edtL1Time), 17.3);
}

TEST(EditorModel, TuningValuesSnapToWholeStepsThenLimit)
{
    Editor e;
    // SetValue rounds half to even (2.5 gives 2, 3.5 gives 4) and then limits to the range:
    // tb_samp 1 becomes 2 and 300 becomes 255, tb_min 0 becomes 1. The cases share one model, and
    // a caption changes only when the stored value differs from the one before.
    const struct {
        ControlId id;
        double given, stored;
        const char* caption;
    } cases[] = {
        {C::tb_samp, 6.4, 6, "SysAmp:"},  // unchanged: no rule, designed text stays
        {C::tb_samp, 1.0, 2, "SysAmp:  2"},     {C::tb_samp, 300.0, 255, "SysAmp:  255"},
        {C::tb_min, 0.0, 1, "MinPower:"},       {C::tb_min, 7.6, 8, "MinPower:  8"},
        {C::tb_min, 2.5, 2, "MinPower:  2"},    {C::tb_min, 3.5, 4, "MinPower:  4"},
    };
    for (const auto& c : cases) {
        e.model.SetValue(c.id, c.given);
        EXPECT_EQ(e.model.Value(c.id), c.stored) << c.given;
        EXPECT_EQ(e.model.Text(*CaptionOf(c.id)), c.caption) << c.given;
    }
}

TEST(EditorModel, ListsSelectAndLoseItems)
{
    Editor e;
    // Deleting the selected item sets the selection to -1, and an index past the end also leaves
    // -1; once AddItem appends a third item, index 2 selects it.
    e.model.SetItemIndex(C::cbbLostPPM, 2);
    e.model.DeleteItem(C::cbbLostPPM, 2);
    EXPECT_EQ(e.model.ItemIndex(C::cbbLostPPM), -1);
    EXPECT_EQ(e.model.Items(C::cbbLostPPM).size(), 2u);
    e.model.SetItemIndex(C::cbbLostPPM, 5);
    EXPECT_EQ(e.model.ItemIndex(C::cbbLostPPM), -1);
    e.model.AddItem(C::cbbLostPPM, "Go Neutral Position");
    e.model.SetItemIndex(C::cbbLostPPM, 2);
    EXPECT_EQ(e.model.ItemIndex(C::cbbLostPPM), 2);
}

TEST(EditorModel, ListenersHearEveryActualChangeOnce)
{
    Editor e;
    // The repeated ckInv check and the already-held 60 raise no event; read-only and item-index
    // changes are reported, and the sensitivity change is reported for the bar and then its
    // caption lbl5.
    e.model.SetChecked(C::ckInv, true);
    e.model.SetChecked(C::ckInv, true);
    e.model.SetReadOnly(C::ckSoftStart, true);
    e.model.SetItemIndex(C::cbbsoftstart, 3);
    e.model.SetValue(C::edtL1PWM, 60.0);  // already 60
    e.model.SetPosition(C::rztrSensi, 2);
    EXPECT_EQ(e.changes, (std::vector<ControlId>{C::ckInv, C::ckSoftStart, C::cbbsoftstart, C::rztrSensi, C::lbl5}));
}

}  // namespace
}  // namespace servoprog::params
