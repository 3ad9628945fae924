#pragma once

#include <string>
#include <string_view>

#include "core/ShellState.h"
#include "params/EditorModel.h"

namespace servoprog::web {

// The page draws the editor from the model alone: the layout names the controls of each page and
// of the tuning dialog, row by row, and each control's state comes as one JSON object. Nothing
// about ranges, items, captions or enabled states is written into the page itself.

// {"standard":[[row],...],"reduced":[...],"tuning":[...]}: each page a list of columns, each
// column a list of rows, each row {"stack":bool,"controls":[names]} (stack: caption above control).
std::string LayoutJson();

// One control as the page shows it, e.g. for rztrAngle at start:
// {"id":0,"name":"rztrAngle","kind":"track","visible":true,"min":1,"max":255,"position":21,"caption":"lbl2"}
std::string ControlJson(const params::EditorModel& model, params::ControlId id);

// The window around the editor: page shown, connection, information labels, Default and UPF.
std::string ShellJson(const ShellState& shell);

// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

}  // namespace servoprog::web
