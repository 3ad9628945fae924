#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace servoprog::params {

// Every control of the parameter editor: the standard page, the reduced page and the tuning
// dialog, with the captions the rules write. The names are the controls' object names.
enum class ControlId {
    // track bars, integer positions
    rztrAngle, rztrNeutral, rztrDamping, rztrPWM, rztrSensi, rztrPPM, rztr2, rztr3,
    // check boxes
    ckSoftStart, ckInv, ckNB, ckSSR, ckOLpro, ck1,
    // drop-down lists without free text
    cbbsoftstart, cbbLostPPM,
    // spin edits, real values
    edtL1Time, edtL2Time, edtL3Time, edtL1PWM, edtL2PWM, edtL3PWM,
    // tuning dialog track bars, real values snapped to whole steps
    tb_min, tb_samp,
    // captions written by the rules
    lbl2, lbl3, lbl4, lbl5, lbl6, lbl12, lbl13, vglblLabel1, vglblLabel2,
    // fixed headings
    lbl7, lbl8, lbl9, lbl10,
};

inline constexpr int kControlCount = static_cast<int>(ControlId::lbl10) + 1;

enum class ControlKind { TrackBar, CheckBox, List, SpinEdit, TuningBar, Caption, Heading };

ControlKind KindOf(ControlId id);
std::string_view ControlName(ControlId id);
std::optional<ControlId> ControlByName(std::string_view name);

// The caption that shows a track bar's value, if it has one.
std::optional<ControlId> CaptionOf(ControlId trackBar);

// The three overload levels, each with its time edit and its power edit.
struct OverloadEdits {
    ControlId time, power;
};
inline constexpr std::array<OverloadEdits, 3> kOverloadEdits{{
    {ControlId::edtL1Time, ControlId::edtL1PWM},
    {ControlId::edtL2Time, ControlId::edtL2PWM},
    {ControlId::edtL3Time, ControlId::edtL3PWM},
}};

}  // namespace servoprog::params
