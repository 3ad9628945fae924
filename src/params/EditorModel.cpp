/*
 * Keeps every control's state in controls_, a vector indexed by ControlId, and changes it only
 * through setters that check the control's kind. A setter that really changes something first
 * notifies every listener and then runs the control's rule. Track bars and tuning values rewrite
 * their caption through SetText, while ckNB, ckSSR and ckOLpro adjust other controls through the
 * same setters, so one change may cascade. Setters that find the state already as asked return at
 * once, which ends such cascades. Captions with decimals use decimalSeparator_.
 */
#include "params/EditorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "params/Conversions.h"
#include "params/Families.h"

namespace servoprog::params {

namespace {

// Returned by reference for controls that are not lists, so Items always yields a valid, empty
// list.
const std::vector<std::string> kNoItems;

}  // namespace

// Fields are written directly here, so no listener hears and no rule runs; captions keep their
// designed texts until RunStartCaptions or a change sets them.
EditorModel::EditorModel(FamilyGetter servoFamily)
    : servoFamily_(std::move(servoFamily)), controls_(static_cast<std::size_t>(kControlCount))
{
    auto trackBar = [this](ControlId id, int minimum, int maximum, int position) {
        Control& c = At(id);
        c.minimum = minimum;
        c.maximum = maximum;
        c.position = position;
    };
    trackBar(ControlId::rztrAngle, 1, 255, 21);
    trackBar(ControlId::rztrNeutral, -127, 127, 0);
    trackBar(ControlId::rztrDamping, 50, 600, 50);
    trackBar(ControlId::rztrPWM, 100, 255, 100);
    trackBar(ControlId::rztrSensi, 0, 3, 1);
    trackBar(ControlId::rztrPPM, 0, 2, 0);
    At(ControlId::rztrPPM).visible = false;
    trackBar(ControlId::rztr3, 100, 255, 100);
    trackBar(ControlId::rztr2, 0, 255, 60);

    At(ControlId::ckSoftStart).text = "Soft Start";
    At(ControlId::ckInv).text = "Reverse";
    At(ControlId::ckNB).text = "Narrow Band";
    At(ControlId::ckSSR).text = "SANWA SSR";
    At(ControlId::ckOLpro).text = "Over Load Protection";
    At(ControlId::ck1).text = "Inversion";

    for (int level = 1; level <= 11; ++level)
        At(ControlId::cbbsoftstart).items.push_back("Level " + std::to_string(level));
    At(ControlId::cbbLostPPM).items = {"Release", "Keep Position", "Go Neutral Position"};
    At(ControlId::cbbLostPPM).index = 0;

    auto spinEdit = [this](ControlId id, double minimum, double maximum, double increment, double value) {
        Control& c = At(id);
        c.minValue = minimum;
        c.maxValue = maximum;
        c.increment = increment;
        c.value = value;
        // Spin edits start disabled; ckOLproClick enables them when overload protection is
        // checked.
        c.enabled = false;
    };
    spinEdit(ControlId::edtL1Time, 0, 10.5, 0.2, 1.5);
    spinEdit(ControlId::edtL2Time, 0, 10.5, 0.2, 5);
    spinEdit(ControlId::edtL3Time, 0, 10.5, 0.2, 10.5);
    spinEdit(ControlId::edtL1PWM, 29, 100, 0.1, 60);
    spinEdit(ControlId::edtL2PWM, 29, 100, 0.1, 40);
    spinEdit(ControlId::edtL3PWM, 29, 100, 0.1, 29);

    auto tuning = [this](ControlId id, double minimum, double value) {
        Control& c = At(id);
        c.minValue = minimum;
        c.maxValue = 255;
        c.value = value;
    };
    tuning(ControlId::tb_min, 1, 1);
    tuning(ControlId::tb_samp, 2, 6);

    At(ControlId::lbl2).text = "Servo Angle:";
    At(ControlId::lbl3).text = "PWM Power:";
    At(ControlId::lbl4).text = "Damping Factor:";
    At(ControlId::lbl5).text = "Sensitivity:";
    At(ControlId::lbl6).text = "Servo Neutral:";
    At(ControlId::lbl12).text = "ProPTL:";
    At(ControlId::lbl13).text = "PWM Power:";
    At(ControlId::vglblLabel1).text = "MinPower:";
    At(ControlId::vglblLabel2).text = "SysAmp:";
    At(ControlId::lbl7).text = "Lose PPM Protection";
    At(ControlId::lbl8).text = "Level 1: ";
    At(ControlId::lbl9).text = "Level 2: ";
    At(ControlId::lbl10).text = "Level 3: ";
}

int EditorModel::AddListener(Listener listener)
{
    listeners_.emplace_back(nextListener_, std::move(listener));
    // Handles start at 1 and are never reused, so a stale handle removes nothing.
    return nextListener_++;
}

void EditorModel::RemoveListener(int handle)
{
    std::erase_if(listeners_, [handle](const auto& entry) { return entry.first == handle; });
}

void EditorModel::Notify(ControlId id)
{
    // Listeners may come and go while being called: call a copy of the current list.
    const auto listeners = listeners_;
    // A listener removed during this round is still called once, since the copy holds it.
    for (const auto& [handle, listener] : listeners)
        listener(id);
}

int EditorModel::Position(ControlId id) const { return At(id).position; }
int EditorModel::Minimum(ControlId id) const { return At(id).minimum; }
int EditorModel::Maximum(ControlId id) const { return At(id).maximum; }
bool EditorModel::Visible(ControlId id) const { return At(id).visible; }

void EditorModel::SetPosition(ControlId id, int position)
{
    if (Is(id, ControlKind::TrackBar))
        StorePosition(id, position);
}

void EditorModel::StorePosition(ControlId id, int position)
{
    Control& c = At(id);
    // Clamped before comparing: 300 on rztrAngle (1 to 255) stores 255, and a value that clamps to
    // the current position notifies nothing.
    position = std::clamp(position, c.minimum, c.maximum);
    if (position == c.position)
        return;
    c.position = position;
    // Listeners hear the new position before the rule updates the caption, so the caption change
    // reaches them as a separate notification.
    Notify(id);
    RunTrackBarRule(id);
}

void EditorModel::SetMinimum(ControlId id, int minimum)
{
    if (!Is(id, ControlKind::TrackBar))
        return;
    Control& c = At(id);
    // Kept one below the maximum so the range never empties.
    if (minimum >= c.maximum)
        minimum = c.maximum - 1;
    if (minimum == c.minimum)
        return;
    c.minimum = minimum;
    Notify(id);
    // Re-clamps the position; if it moves, listeners hear it and the caption rule runs, so minimum
    // 120 with position 100 moves the position to 120.
    StorePosition(id, c.position);
}

void EditorModel::SetMaximum(ControlId id, int maximum)
{
    if (!Is(id, ControlKind::TrackBar))
        return;
    Control& c = At(id);
    if (maximum <= c.minimum)
        maximum = c.minimum + 1;
    if (maximum == c.maximum)
        return;
    c.maximum = maximum;
    Notify(id);
    StorePosition(id, c.position);
}

bool EditorModel::Checked(ControlId id) const { return At(id).checked; }

void EditorModel::SetChecked(ControlId id, bool checked)
{
    if (!Is(id, ControlKind::CheckBox) || At(id).checked == checked)
        return;
    At(id).checked = checked;
    Notify(id);
    // The rule may call SetChecked on the same box again: when ckNBClick unchecks ckNB, ckNBClick
    // runs once more, and its second SetChecked finds the box already clear and stops.
    RunCheckBoxRule(id);
}

bool EditorModel::ReadOnly(ControlId id) const { return At(id).readOnly; }

void EditorModel::SetReadOnly(ControlId id, bool readOnly)
{
    // Applies to any kind of control; no rule runs.
    if (At(id).readOnly == readOnly)
        return;
    At(id).readOnly = readOnly;
    Notify(id);
}

bool EditorModel::Enabled(ControlId id) const { return At(id).enabled; }

void EditorModel::SetEnabled(ControlId id, bool enabled)
{
    if (At(id).enabled == enabled)
        return;
    At(id).enabled = enabled;
    Notify(id);
}

const std::vector<std::string>& EditorModel::Items(ControlId id) const
{
    return Is(id, ControlKind::List) ? At(id).items : kNoItems;
}

int EditorModel::ItemIndex(ControlId id) const { return Is(id, ControlKind::List) ? At(id).index : -1; }

void EditorModel::SetItemIndex(ControlId id, int index)
{
    if (!Is(id, ControlKind::List))
        return;
    Control& c = At(id);
    // Any index outside the items, such as 5 on a three-item list, selects nothing; no rule runs
    // for lists.
    if (index < 0 || index >= static_cast<int>(c.items.size()))
        index = -1;
    if (index == c.index)
        return;
    c.index = index;
    Notify(id);
}

void EditorModel::AddItem(ControlId id, const std::string& item)
{
    if (!Is(id, ControlKind::List))
        return;
    At(id).items.push_back(item);
    Notify(id);
}

void EditorModel::DeleteItem(ControlId id, int index)
{
    if (!Is(id, ControlKind::List))
        return;
    Control& c = At(id);
    if (index < 0 || index >= static_cast<int>(c.items.size()))
        return;
    c.items.erase(c.items.begin() + index);
    // The selection follows its item: with item 2 selected, deleting item 0 leaves index 1
    // selected.
    if (c.index == index)
        c.index = -1;
    else if (c.index > index)
        --c.index;
    Notify(id);
}

double EditorModel::Value(ControlId id) const { return At(id).value; }
double EditorModel::MinValue(ControlId id) const { return At(id).minValue; }
double EditorModel::MaxValue(ControlId id) const { return At(id).maxValue; }
double EditorModel::Increment(ControlId id) const { return At(id).increment; }

void EditorModel::SetValue(ControlId id, double value)
{
    Control& c = At(id);
    if (Is(id, ControlKind::TuningBar)) {
        // Tuning values are whole steps: 2.5 rounds to 2 (ties to even) and 300 clamps to 255
        // before the comparison, so an unchanged result notifies nothing.
        if (std::isnan(value))
            return;
        value = std::clamp(RoundHalfEven(value), c.minValue, c.maxValue);
        if (value == c.value)
            return;
        c.value = value;
        Notify(id);
        RunTuningRule(id);
        return;
    }
    // A spin edit keeps the value as given, even outside its range; other kinds ignore the call.
    if (!Is(id, ControlKind::SpinEdit) || value == c.value)
        return;
    c.value = value;
    Notify(id);
}

void EditorModel::EnterValue(ControlId id, double value)
{
    if (std::isnan(value))
        return;
    if (Is(id, ControlKind::SpinEdit))
        value = std::clamp(value, MinValue(id), MaxValue(id));
    SetValue(id, value);
}

void EditorModel::SetMaxValue(ControlId id, double maximum)
{
    Control& c = At(id);
    if (!Is(id, ControlKind::SpinEdit) || std::isnan(maximum) || maximum == c.maxValue)
        return;
    // Never below the minimum; the stored value is not pulled into the new range.
    c.maxValue = std::max(maximum, c.minValue);
    Notify(id);
}

const std::string& EditorModel::Text(ControlId id) const { return At(id).text; }

void EditorModel::SetText(ControlId id, std::string text)
{
    Control& c = At(id);
    // Set even when the text is unchanged, so SetDecimalSeparator treats the caption as one a rule
    // has written.
    c.ruleRan = true;
    if (c.text == text)
        return;
    c.text = std::move(text);
    Notify(id);
}

void EditorModel::SetDecimalSeparator(const std::string& separator)
{
    if (separator == decimalSeparator_)
        return;
    decimalSeparator_ = separator;
    // Captions already showing a decimal take the new separator; designed texts stay.
    if (At(ControlId::lbl3).ruleRan)
        rztrPWMChange();
    if (At(ControlId::lbl12).ruleRan)
        rztr2Change();
    if (At(ControlId::lbl13).ruleRan)
        rztr3Change();
}

void EditorModel::RunStartCaptions()
{
    rztrAngleChange();
    rztrPWMChange();
    rztrDampingChange();
    rztrSensiChange();
    rztrNeutralChange();
    // The reduced page's captions too: a caption is never shown without its value.
    rztr2Change();
    rztr3Change();
}

std::string EditorModel::Tenths(int tenths) const
{
    // The sign is added separately because integer division would drop it for -9 to -1: -5 gives
    // "-0.5", and 60 gives "6.0".
    const int magnitude = std::abs(tenths);
    return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + decimalSeparator_ +
           std::to_string(magnitude % 10);
}

// position x 100 / 255 to the nearest tenth; no position lies exactly halfway between tenths.
std::string EditorModel::Percentage(int position) const
{
    const long long scaled = std::llabs(static_cast<long long>(position)) * 1000;
    // Rounds |position| x 1000 / 255 to the nearest tenth as floor((2s + 255) / 510): 100 gives
    // 392, shown as 39.2; 255 gives 1000, shown as 100.0.
    const auto tenths = static_cast<int>((2 * scaled + 255) / 510);
    return Tenths(position < 0 ? -tenths : tenths);
}

void EditorModel::rztrAngleChange()
{
    SetText(ControlId::lbl2, "Servo Angle: " + std::to_string(Position(ControlId::rztrAngle)));
}

void EditorModel::rztrNeutralChange()
{
    SetText(ControlId::lbl6, "Servo Neutral: " + std::to_string(Position(ControlId::rztrNeutral)));
}

void EditorModel::rztrDampingChange()
{
    SetText(ControlId::lbl4, "Damping Factor: " + std::to_string(Position(ControlId::rztrDamping)));
}

void EditorModel::rztrPWMChange()
{
    SetText(ControlId::lbl3, "PWM Power: " + Percentage(Position(ControlId::rztrPWM)) + " %");
}

void EditorModel::rztr3Change()
{
    SetText(ControlId::lbl13, "PWM Power: " + Percentage(Position(ControlId::rztr3)) + " %");
}

void EditorModel::rztr2Change()
{
    SetText(ControlId::lbl12, "ProPTL: " + Tenths(Position(ControlId::rztr2)) + " s");
}

void EditorModel::rztrSensiChange()
{
    static const char* const kWords[] = {"Ultra High", "High", "Medium", "Low"};
    // Clamped so kWords is indexed in bounds even if the track bar's range has been changed.
    const int level = std::clamp(Position(ControlId::rztrSensi), 0, 3);
    SetText(ControlId::lbl5, std::string("Sensitivity: ") + kWords[level]);
}

namespace {

// The shortest general form: whole numbers carry no decimals.
std::string General(double value, const std::string& separator)
{
    char buffer[32];
    // %.15g drops trailing zeros and the point for whole values, so 6 prints as 6 and 1.5 as 1.5
    // before the separator is swapped.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, separator);
    return text;
}

}  // namespace

void EditorModel::tb_minChange()
{
    SetText(ControlId::vglblLabel1, "MinPower:  " + General(Value(ControlId::tb_min), decimalSeparator_));
}

void EditorModel::tb_sampChange()
{
    SetText(ControlId::vglblLabel2, "SysAmp:  " + General(Value(ControlId::tb_samp), decimalSeparator_));
}

void EditorModel::RunTrackBarRule(ControlId id)
{
    switch (id) {
    case ControlId::rztrAngle: rztrAngleChange(); break;
    case ControlId::rztrNeutral: rztrNeutralChange(); break;
    case ControlId::rztrDamping: rztrDampingChange(); break;
    case ControlId::rztrPWM: rztrPWMChange(); break;
    case ControlId::rztrSensi: rztrSensiChange(); break;
    case ControlId::rztr2: rztr2Change(); break;
    case ControlId::rztr3: rztr3Change(); break;
    default: break;
    }
}

void EditorModel::RunTuningRule(ControlId id)
{
    // Only reached for tuning values, so any control other than tb_min is tb_samp.
    if (id == ControlId::tb_min)
        tb_minChange();
    else
        tb_sampChange();
}

void EditorModel::RunCheckBoxRule(ControlId id)
{
    // Other check boxes have no rule.
    switch (id) {
    case ControlId::ckNB: ckNBClick(); break;
    case ControlId::ckSSR: ckSSRClick(); break;
    case ControlId::ckOLpro: ckOLproClick(); break;
    default: break;
    }
}

void EditorModel::ckNBClick()
{
    // Without a getter the family counts as 0.
    const int family = servoFamily_ ? servoFamily_() : 0;
    // For kFamily438 the box changes alone: no interlock with ckSSR and no angle change.
    if (family == kFamily438)
        return;
    // Narrow band and SSR exclude each other: checking one while the other is checked undoes the
    // new check.
    if (Checked(ControlId::ckSSR)) {
        SetChecked(ControlId::ckNB, false);
        return;
    }
    const bool narrow = Checked(ControlId::ckNB);
    SetEnabled(ControlId::ckSSR, !narrow);
    // kFamily851 keeps the interlock but leaves the angle unchanged.
    if (family == kFamily851)
        return;
    const int angle = Position(ControlId::rztrAngle);
    // The rescaled angle goes through SetPosition, so it is clamped to the track bar's range and
    // updates the Servo Angle caption: 21 becomes 10, and unchecking doubles 10 to 20.
    SetPosition(ControlId::rztrAngle, narrow ? AngleIntoNarrowBand(angle) : AngleOutOfNarrowBand(angle));
}

void EditorModel::ckSSRClick()
{
    const int family = servoFamily_ ? servoFamily_() : 0;
    if (family == kFamily438)
        return;
    if (Checked(ControlId::ckNB)) {
        SetChecked(ControlId::ckSSR, false);
        return;
    }
    const bool ssr = Checked(ControlId::ckSSR);
    SetEnabled(ControlId::ckNB, !ssr);
    if (family == kFamily851)
        return;
    const int angle = Position(ControlId::rztrAngle);
    // With the factor in AngleIntoSsr, 247 becomes 99, and unchecking multiplies 99 back to 244.
    SetPosition(ControlId::rztrAngle, ssr ? AngleIntoSsr(angle) : AngleOutOfSsr(angle));
}

void EditorModel::ckOLproClick()
{
    const bool on = Checked(ControlId::ckOLpro);
    // Each overload level's power and time edits follow the box together.
    for (const auto& level : kOverloadEdits) {
        SetEnabled(level.power, on);
        SetEnabled(level.time, on);
    }
}

}  // namespace servoprog::params
