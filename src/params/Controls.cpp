/*
 * Maps each editor control between its enum value, its object name, its kind and, for value
 * controls, the caption that shows the value. Names come from a table indexed by the enum value,
 * and kinds from the enum's grouping order, so the enum and the table must stay in step.
 */
#include "params/Controls.h"

namespace servoprog::params {

namespace {

// The entries must follow the enum's order: ControlName indexes this table by value, and
// ControlByName turns an index back into a value.
constexpr std::array<std::string_view, kControlCount> kNames{
    "rztrAngle", "rztrNeutral", "rztrDamping", "rztrPWM", "rztrSensi", "rztrPPM", "rztr2", "rztr3",
    "ckSoftStart", "ckInv", "ckNB", "ckSSR", "ckOLpro", "ck1",
    "cbbsoftstart", "cbbLostPPM",
    "edtL1Time", "edtL2Time", "edtL3Time", "edtL1PWM", "edtL2PWM", "edtL3PWM",
    "tb_min", "tb_samp",
    "lbl2", "lbl3", "lbl4", "lbl5", "lbl6", "lbl12", "lbl13", "vglblLabel1", "vglblLabel2",
    "lbl7", "lbl8", "lbl9", "lbl10",
};

}  // namespace

ControlKind KindOf(ControlId id)
{
    // Each test checks the last member of a group, so this works only while each kind's controls
    // stay contiguous and the groups keep this order.
    if (id <= ControlId::rztr3)
        return ControlKind::TrackBar;
    if (id <= ControlId::ck1)
        return ControlKind::CheckBox;
    if (id <= ControlId::cbbLostPPM)
        return ControlKind::List;
    if (id <= ControlId::edtL3PWM)
        return ControlKind::SpinEdit;
    if (id <= ControlId::tb_samp)
        return ControlKind::TuningBar;
    if (id <= ControlId::vglblLabel2)
        return ControlKind::Caption;
    return ControlKind::Heading;
}

std::string_view ControlName(ControlId id) { return kNames[static_cast<std::size_t>(id)]; }

std::optional<ControlId> ControlByName(std::string_view name)
{
    // A linear, case-sensitive search; an unknown name gives nullopt.
    for (int i = 0; i < kControlCount; ++i) {
        if (kNames[static_cast<std::size_t>(i)] == name)
            return static_cast<ControlId>(i);
    }
    return std::nullopt;
}

std::optional<ControlId> CaptionOf(ControlId trackBar)
{
    switch (trackBar) {
    case ControlId::rztrAngle: return ControlId::lbl2;
    case ControlId::rztrNeutral: return ControlId::lbl6;
    case ControlId::rztrDamping: return ControlId::lbl4;
    case ControlId::rztrPWM: return ControlId::lbl3;
    case ControlId::rztrSensi: return ControlId::lbl5;
    case ControlId::rztr2: return ControlId::lbl12;
    case ControlId::rztr3: return ControlId::lbl13;
    case ControlId::tb_min: return ControlId::vglblLabel1;
    case ControlId::tb_samp: return ControlId::vglblLabel2;
    // rztrPPM, and any control that is not a track bar, has no caption.
    default: return std::nullopt;
    }
}

}  // namespace servoprog::params
