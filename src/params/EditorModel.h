#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "params/Controls.h"

namespace servoprog::params {

// The parameter editor without its widgets: every control's value, range, list items, enabled and
// read-only state and caption, and the rules that tie them together. The rules run whenever a
// value actually changes, whether a person or code changed it; views mirror the model through the
// listeners and hand a person's changes back through the same setters.
class EditorModel {
public:
    using FamilyGetter = std::function<int()>;
    using Listener = std::function<void(ControlId)>;

    // servoFamily reports the family code in use (0 for none); the narrow band and SSR rules ask it.
    explicit EditorModel(FamilyGetter servoFamily);
    EditorModel(const EditorModel&) = delete;
    EditorModel& operator=(const EditorModel&) = delete;

    // Called with the control whose value, range, items, state or text actually changed. Returns
    // a handle for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int handle);

    // Track bars. A position outside the range ends at the nearest bound.
    int Position(ControlId id) const;
    int Minimum(ControlId id) const;
    int Maximum(ControlId id) const;
    void SetPosition(ControlId id, int position);
    // A maximum at or below the minimum becomes minimum + 1; a minimum at or above the maximum
    // becomes maximum - 1. The position is pulled inside the new range.
    void SetMinimum(ControlId id, int minimum);
    void SetMaximum(ControlId id, int maximum);
    // Only rztrPPM is hidden.
    bool Visible(ControlId id) const;

    // Check boxes; code may change a box whatever its enabled and read-only states.
    bool Checked(ControlId id) const;
    void SetChecked(ControlId id, bool checked);
    bool ReadOnly(ControlId id) const;
    void SetReadOnly(ControlId id, bool readOnly);

    // Check boxes and spin edits: whether the person can change them.
    bool Enabled(ControlId id) const;
    void SetEnabled(ControlId id, bool enabled);

    // Drop-down lists; index -1 selects nothing, and so does any index outside the items.
    const std::vector<std::string>& Items(ControlId id) const;
    int ItemIndex(ControlId id) const;
    void SetItemIndex(ControlId id, int index);
    void AddItem(ControlId id, const std::string& item);
    // Deleting the selected item leaves nothing selected.
    void DeleteItem(ControlId id, int index);

    // Spin edits and the tuning values. SetValue stores a spin edit's value exactly as given (the
    // range limits only the person: EnterValue); a tuning value is rounded to a whole step first
    // and then limited to its range.
    double Value(ControlId id) const;
    void SetValue(ControlId id, double value);
    void EnterValue(ControlId id, double value);
    double MinValue(ControlId id) const;
    double MaxValue(ControlId id) const;
    double Increment(ControlId id) const;
    void SetMaxValue(ControlId id, double maximum);

    // Captions, headings and the check boxes' own texts.
    const std::string& Text(ControlId id) const;

    // The separator the captions use for decimals; the front end passes its locale's.
    const std::string& DecimalSeparator() const { return decimalSeparator_; }
    void SetDecimalSeparator(const std::string& separator);

    // The caption rules the main window runs once at start: angle, PWM, damping, sensitivity,
    // neutral.
    void RunStartCaptions();

    // The rules, also run on their own whenever their control changes.
    void rztrAngleChange();
    void rztrNeutralChange();
    void rztrDampingChange();
    void rztrPWMChange();
    void rztrSensiChange();
    void rztr2Change();
    void rztr3Change();
    void tb_minChange();
    void tb_sampChange();
    void ckNBClick();
    void ckSSRClick();
    void ckOLproClick();

private:
    struct Control {
        int position = 0, minimum = 0, maximum = 0;
        bool checked = false, enabled = true, readOnly = false, visible = true;
        std::vector<std::string> items;
        int index = -1;
        double value = 0, minValue = 0, maxValue = 0, increment = 1;
        std::string text;
        bool ruleRan = false;  // a caption that still shows its designed text
    };

    Control& At(ControlId id) { return controls_[static_cast<std::size_t>(id)]; }
    const Control& At(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
    bool Is(ControlId id, ControlKind kind) const { return KindOf(id) == kind; }
    void Notify(ControlId id);
    void SetText(ControlId id, std::string text);
    void StorePosition(ControlId id, int position);
    void RunTrackBarRule(ControlId id);
    void RunCheckBoxRule(ControlId id);
    void RunTuningRule(ControlId id);
    std::string Percentage(int position) const;
    std::string Tenths(int tenths) const;

    FamilyGetter servoFamily_;
    std::vector<Control> controls_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    std::string decimalSeparator_ = ".";
};

}  // namespace servoprog::params
