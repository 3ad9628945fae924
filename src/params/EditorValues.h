#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ShellState.h"
#include "params/EditorModel.h"

namespace servoprog::params {

// The editor's values as text, for front ends without widgets (the command line, the web page):
// which controls a page shows, each one's caption and value, and setting a value from text
// through the same model and rules as a person's change.
struct ValueText {
    ControlId id;
    std::string name;     // the control's name, as --set takes it
    std::string caption;  // what the editor shows beside it, e.g. "Servo Angle: 100" or "Reverse"
    std::string value;    // the value alone: "100", "on", "Keep Position", "1.5"
    std::string unit;     // "s", "%" or empty
    bool enabled = true;
};

// The controls of an editor page, top to bottom, then the two tuning values.
std::vector<ControlId> ControlsOnPage(EditorPage page);

ValueText DescribeValue(const EditorModel& editor, ControlId id);

// Sets a control from text as a person would: a track bar or tuning value takes a number in its
// range, a check box on/off (or 1/0, true/false), a list an item's text or its number from 1.
// Anything out of range or not allowed is refused with a message naming what is allowed; nothing
// is clamped.
struct SetOutcome {
    bool ok = false;
    std::string message;
};
SetOutcome SetValueFromText(EditorModel& editor, ControlId id, std::string_view text);

}  // namespace servoprog::params
