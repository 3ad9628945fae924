/*
 * Gives the editor a text interface. DescribeValue renders any control's value, caption, unit and
 * enabled state as strings. SetValueFromText parses a string and checks it against the control's
 * range, items and enabled state before it calls the EditorModel setter. Rejected input leaves the
 * model untouched and returns a message naming the control and what is allowed. ControlsOnPage
 * lists the controls each page shows, in order.
 */
#include "params/EditorValues.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace servoprog::params {
namespace {

using C = ControlId;

// Numbers in the C locale, whatever the person's decimal separator.
std::optional<double> ParseNumber(std::string_view text)
{
    const std::string copy(text);
    // Blanks anywhere are refused, since strtod would otherwise skip leading ones; the whole text
    // must be consumed, and out-of-range (errno set), infinite or NaN results are refused too.
    if (copy.empty() || copy.find_first_of(" \t") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string Number(double value, int decimals)
{
    char text[32];
    // Fixed decimals: Number(1.5, 1) gives 1.5 and Number(6, 0) gives 6.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // ASCII letters only; other bytes are left as they are.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Level n of the overload protection, for the captions of its two edits.
int LevelOf(ControlId id)
{
    // Levels count from 1 in kOverloadEdits order; 0 means the control belongs to no level.
    for (std::size_t i = 0; i < kOverloadEdits.size(); ++i)
        if (kOverloadEdits[i].time == id || kOverloadEdits[i].power == id)
            return static_cast<int>(i) + 1;
    return 0;
}

bool IsTimeEdit(ControlId id)
{
    return id == C::edtL1Time || id == C::edtL2Time || id == C::edtL3Time;
}

}  // namespace

std::vector<ControlId> ControlsOnPage(EditorPage page)
{
    if (page == EditorPage::Reduced)
        return {C::rztr3, C::rztr2, C::ck1, C::tb_min, C::tb_samp};
    return {C::rztrAngle, C::rztrNeutral, C::rztrDamping, C::rztrPWM, C::rztrSensi, C::ckOLpro,
        C::edtL1Time, C::edtL1PWM, C::edtL2Time, C::edtL2PWM, C::edtL3Time, C::edtL3PWM, C::ckSoftStart,
        C::cbbsoftstart, C::ckInv, C::ckNB, C::ckSSR, C::cbbLostPPM, C::tb_min, C::tb_samp};
}

ValueText DescribeValue(const EditorModel& editor, ControlId id)
{
    // Enabled starts true, so track bars, tuning values, captions and headings always report
    // enabled.
    ValueText text{id, std::string(ControlName(id)), {}, {}, {}, true};
    switch (KindOf(id)) {
    case ControlKind::TrackBar:
        text.value = std::to_string(editor.Position(id));
        if (const auto caption = CaptionOf(id))
            text.caption = editor.Text(*caption);
        break;
    case ControlKind::TuningBar:
        text.value = Number(editor.Value(id), 0);
        if (const auto caption = CaptionOf(id))
            text.caption = editor.Text(*caption) + " " + text.value;
        break;
    case ControlKind::CheckBox:
        text.value = editor.Checked(id) ? "on" : "off";
        text.caption = editor.Text(id);
        // A read-only box counts as disabled, matching the refusal in SetValueFromText.
        text.enabled = editor.Enabled(id) && !editor.ReadOnly(id);
        break;
    case ControlKind::List: {
        const int index = editor.ItemIndex(id);
        const auto& items = editor.Items(id);
        // An index outside the items reads as an empty value.
        text.value = index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)] : "";
        text.caption = id == C::cbbLostPPM ? editor.Text(C::lbl7) : "Soft Start Level";
        text.enabled = editor.Enabled(id);
        break;
    }
    case ControlKind::SpinEdit: {
        const bool time = IsTimeEdit(id);
        text.value = Number(editor.Value(id), 1);
        text.unit = time ? "s" : "%";
        // Spin edit captions are built here, not read from the model: edtL2Time gives "Level 2
        // time" with unit s.
        text.caption = "Level " + std::to_string(LevelOf(id)) + (time ? " time" : " power");
        text.enabled = editor.Enabled(id);
        break;
    }
    case ControlKind::Caption:
    case ControlKind::Heading:
        text.caption = editor.Text(id);
        text.value = editor.Text(id);
        break;
    }
    return text;
}

SetOutcome SetValueFromText(EditorModel& editor, ControlId id, std::string_view value)
{
    const std::string name(ControlName(id));
    auto refuse = [&](const std::string& why) { return SetOutcome{false, name + ": " + why}; };
    switch (KindOf(id)) {
    case ControlKind::TrackBar: {
        const auto number = ParseNumber(value);
        const int low = editor.Minimum(id), high = editor.Maximum(id);
        const std::string range = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        // SetPosition would clamp, but text outside the range or with a fraction is refused here:
        // 300 on a 1 to 255 bar is rejected, not stored as 255.
        if (!number || *number != std::floor(*number) || *number < low || *number > high)
            return refuse("\"" + std::string(value) + "\" is not allowed; give " + range);
        editor.SetPosition(id, static_cast<int>(*number));
        return {true, {}};
    }
    case ControlKind::TuningBar:
    case ControlKind::SpinEdit: {
        const auto number = ParseNumber(value);
        const double low = editor.MinValue(id), high = editor.MaxValue(id), step = editor.Increment(id);
        // Spin edits step by fractions, so their range is shown with one decimal; tuning values
        // step by whole units and show none.
        const int decimals = step < 1 ? 1 : 0;
        const std::string range = "a number from " + Number(low, decimals) + " to " + Number(high, decimals);
        // Checked before the number, so a disabled spin edit refuses even well-formed text.
        if (!editor.Enabled(id))
            return refuse("cannot be changed while it is disabled for this servo");
        if (!number || *number < low || *number > high)
            return refuse("\"" + std::string(value) + "\" is not allowed; give " + range);
        // EnterValue then rounds a tuning value to a whole step: 6.4 on tb_samp stores 6.
        editor.EnterValue(id, *number);
        return {true, {}};
    }
    case ControlKind::CheckBox: {
        const std::string word = Lower(value);
        bool checked = false;
        if (word == "on" || word == "1" || word == "true" || word == "yes")
            checked = true;
        else if (!(word == "off" || word == "0" || word == "false" || word == "no"))
            return refuse("\"" + std::string(value) + "\" is not allowed; give on or off");
        // The word is checked first, so a bad word is reported even on a disabled box.
        if (!editor.Enabled(id) || editor.ReadOnly(id))
            return refuse("cannot be changed while it is disabled for this servo");
        editor.SetChecked(id, checked);
        return {true, {}};
    }
    case ControlKind::List: {
        const auto& items = editor.Items(id);
        std::string allowed;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Item text is matched without regard to case before any number is tried: "keep
            // position" on cbbLostPPM selects index 1, and "3" selects index 2.
            if (Lower(items[i]) == Lower(value)) {
                editor.SetItemIndex(id, static_cast<int>(i));
                return {true, {}};
            }
            // allowed is only used in the refusal, which is reached when no item matched.
            allowed += (i ? ", " : "") + std::string("\"") + items[i] + "\"";
        }
        const auto number = ParseNumber(value);
        if (number && *number == std::floor(*number) && *number >= 1 && *number <= static_cast<double>(items.size())) {
            editor.SetItemIndex(id, static_cast<int>(*number) - 1);
            return {true, {}};
        }
        return refuse("\"" + std::string(value) + "\" is not allowed; give one of " + allowed
            + " or its number from 1 to " + std::to_string(items.size()));
    }
    case ControlKind::Caption:
    case ControlKind::Heading:
        break;
    }
    // Captions and headings fall through to here.
    return refuse("is a caption, not a value");
}

}  // namespace servoprog::params
