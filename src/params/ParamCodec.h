#pragma once

#include <cstdint>
#include <span>

#include "core/ShellState.h"
#include "params/EditorModel.h"

namespace servoprog::params {

// Decoders: show a family's block in the editor. They set the family's ranges, lists and
// read-only states first, move the connection pictures onto the family's page and switch the
// Default and UPF buttons; every change runs the control's rule as a person's change would.
// block holds at least the family's block length (95, 43, 95 and 22 bytes). The caller sets the
// servo family before the call, since the rules consult it.
void ShowParams850(EditorModel& editor, ShellState& shell, const std::uint8_t* block);
void ShowParams851(EditorModel& editor, ShellState& shell, const std::uint8_t* block);
void ShowParams855(EditorModel& editor, ShellState& shell, const std::uint8_t* block);
void ShowParams438(EditorModel& editor, ShellState& shell, const std::uint8_t* block);

// Encoders: write the editor's values into a family's block in place; bytes and flag bits the
// editor does not own keep their values.
void CollectParams850(const EditorModel& editor, std::uint8_t* block);
void CollectParams851(const EditorModel& editor, std::uint8_t* block);
void CollectParams855(const EditorModel& editor, std::uint8_t* block);
void CollectParams438(const EditorModel& editor, std::uint8_t* block);

// By family code: false (and nothing done) for 760, unknown codes, or a block shorter than the
// family's block.
bool ShowParams(int family, EditorModel& editor, ShellState& shell, std::span<const std::uint8_t> block);
bool CollectParams(int family, const EditorModel& editor, std::span<std::uint8_t> block);

}  // namespace servoprog::params
