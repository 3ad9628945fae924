/*
 * Turns the editor model and the shell state into JSON text for the page. LayoutJson builds a
 * fixed description of each page's columns and rows through AppendColumns, naming controls by
 * ControlName. ControlJson writes one control's current state, with the fields chosen by its kind,
 * and ShellJson writes the window's page, connection and label state. Every string value goes
 * through JsonString, so quotes, backslashes and control characters are escaped. Each call reads
 * the model afresh; nothing is cached here.
 */
#include "web/EditorJson.h"

#include <cstdio>

namespace servoprog::web {

using params::ControlId;
using params::ControlKind;

namespace {

// "%.10g" gives up to ten significant digits and drops trailing zeros, so 0.5 becomes "0.5" and
// 3.0 becomes "3"; 32 bytes hold any output at this precision.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// The names written into each control's "kind" field.
const char* KindName(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TrackBar: return "track";
    case ControlKind::CheckBox: return "check";
    case ControlKind::List: return "list";
    case ControlKind::SpinEdit: return "spin";
    case ControlKind::TuningBar: return "tuning";
    case ControlKind::Caption: return "caption";
    case ControlKind::Heading: return "heading";
    }
    // Reached only for a value outside the enumerators; the caption form carries only text.
    return "caption";
}

// The unit a spin edit shows after its value: the time edits seconds, the power edits percent.
const char* UnitOf(ControlId id)
{
    // Any control outside kOverloadEdits, including every control that is not a spin edit, gets an
    // empty unit.
    for (const auto& level : params::kOverloadEdits) {
        if (level.time == id)
            return "S";
        if (level.power == id)
            return "%";
    }
    return "";
}

// Holds initializer_lists, which live only until the end of the full expression that built them,
// so a Row must not be kept beyond the AppendColumns call it was written for.
struct Row {
    bool stack;
    std::initializer_list<ControlId> controls;
};
using Column = std::initializer_list<Row>;

// Commas go only between elements, tracked by the first flags. One column holding one row {true,
// {A, B}} becomes [[{"stack":true,"controls":["A","B"]}]], and an empty column becomes [].
void AppendColumns(std::string& json, std::initializer_list<Column> columns)
{
    json += '[';
    bool firstColumn = true;
    for (const Column& column : columns) {
        json += firstColumn ? "[" : ",[";
        firstColumn = false;
        bool firstRow = true;
        for (const Row& row : column) {
            json += firstRow ? "" : ",";
            firstRow = false;
            json += std::string("{\"stack\":") + Bool(row.stack) + ",\"controls\":[";
            bool firstControl = true;
            for (ControlId id : row.controls) {
                json += firstControl ? "" : ",";
                firstControl = false;
                json += JsonString(params::ControlName(id));
            }
            json += "]}";
        }
        json += ']';
    }
    json += ']';
}

}  // namespace

std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    for (const char c : text) {
        // Going through unsigned char keeps bytes from 0x80 up from being negative, where they
        // would pass the < 0x20 test and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            json += escape;
        } else {
            json += c;
        }
    }
    return json + '"';
}

// The three sections are always written in the order standard, reduced, tuning.
std::string LayoutJson()
{
    using C = ControlId;
    std::string json = "{\"standard\":";
    // Left: the track bars under their captions, then overload protection with its three levels;
    // right: the mode boxes and the lost-signal list.
    AppendColumns(json, {
        {{true, {C::lbl2, C::rztrAngle}}, {true, {C::lbl6, C::rztrNeutral}}, {true, {C::lbl4, C::rztrDamping}},
            {true, {C::lbl3, C::rztrPWM}}, {true, {C::lbl5, C::rztrSensi}}, {false, {C::rztrPPM}},
            {false, {C::ckOLpro}}, {false, {C::lbl8, C::edtL1Time, C::edtL1PWM}},
            {false, {C::lbl9, C::edtL2Time, C::edtL2PWM}}, {false, {C::lbl10, C::edtL3Time, C::edtL3PWM}}},
        {{false, {C::ckSoftStart, C::cbbsoftstart}}, {false, {C::ckInv}}, {false, {C::ckNB}}, {false, {C::ckSSR}},
            {true, {C::lbl7, C::cbbLostPPM}}},
    });
    json += ",\"reduced\":";
    // The reduced page has a single column: two captioned bars and one check box.
    AppendColumns(json, {{{true, {C::lbl13, C::rztr3}}, {true, {C::lbl12, C::rztr2}}, {false, {C::ck1}}}});
    json += ",\"tuning\":";
    // The tuning dialog: two bars, each with its caption stacked above it.
    AppendColumns(json, {{{true, {C::vglblLabel1, C::tb_min}}, {true, {C::vglblLabel2, C::tb_samp}}}});
    return json + '}';
}

// The id is the enumerator's integer value. Track bars report integer limits and positions, while
// spin edits and tuning bars go through Number, so fractional values survive.
std::string ControlJson(const params::EditorModel& model, ControlId id)
{
    const ControlKind kind = params::KindOf(id);
    std::string json = "{\"id\":" + std::to_string(static_cast<int>(id)) + ",\"name\":" +
        JsonString(params::ControlName(id)) + ",\"kind\":\"" + KindName(kind) + "\"";
    switch (kind) {
    case ControlKind::TrackBar:
        json += std::string(",\"visible\":") + Bool(model.Visible(id)) + ",\"min\":" + std::to_string(model.Minimum(id)) +
            ",\"max\":" + std::to_string(model.Maximum(id)) + ",\"position\":" + std::to_string(model.Position(id));
        break;
    case ControlKind::CheckBox:
        json += ",\"text\":" + JsonString(model.Text(id)) + ",\"checked\":" + Bool(model.Checked(id)) +
            ",\"enabled\":" + Bool(model.Enabled(id)) + ",\"readOnly\":" + Bool(model.ReadOnly(id));
        break;
    case ControlKind::List: {
        json += ",\"index\":" + std::to_string(model.ItemIndex(id)) + ",\"items\":[";
        bool first = true;
        for (const std::string& item : model.Items(id)) {
            json += first ? "" : ",";
            first = false;
            json += JsonString(item);
        }
        json += "]";
        break;
    }
    case ControlKind::SpinEdit:
        json += ",\"value\":" + Number(model.Value(id)) + ",\"min\":" + Number(model.MinValue(id)) + ",\"max\":" +
            Number(model.MaxValue(id)) + ",\"step\":" + Number(model.Increment(id)) + ",\"enabled\":" +
            Bool(model.Enabled(id)) + ",\"unit\":\"" + UnitOf(id) + "\"";
        break;
    case ControlKind::TuningBar:
        json += ",\"value\":" + Number(model.Value(id)) + ",\"min\":" + Number(model.MinValue(id)) + ",\"max\":" +
            Number(model.MaxValue(id)) + ",\"step\":" + Number(model.Increment(id));
        break;
    case ControlKind::Caption:
    case ControlKind::Heading:
        json += ",\"text\":" + JsonString(model.Text(id));
        break;
    }
    // Only bars can carry a caption key, and only when CaptionOf names one; otherwise the field is
    // left out.
    if (kind == ControlKind::TrackBar || kind == ControlKind::TuningBar) {
        if (const auto caption = params::CaptionOf(id))
            json += ",\"caption\":" + JsonString(params::ControlName(*caption));
    }
    return json + '}';
}

// page and picturesPage are read separately, so the pictures can sit on another page than the one
// shown. Any page other than Standard is written as "reduced". Each labels array is ordered name,
// manufacture, firmware.
std::string ShellJson(const ShellState& shell)
{
    const auto labels = [](const ServoInfoLabels& l) {
        return "[" + JsonString(l.name) + "," + JsonString(l.manufacture) + "," + JsonString(l.firmware) + "]";
    };
    return std::string("{\"page\":\"") + (shell.Page() == EditorPage::Standard ? "standard" : "reduced") +
        "\",\"picturesPage\":\"" + (shell.PicturesPage() == EditorPage::Standard ? "standard" : "reduced") +
        "\",\"connected\":" + Bool(shell.Connected()) + ",\"defaultEnabled\":" + Bool(shell.DefaultEnabled()) +
        ",\"upfEnabled\":" + Bool(shell.UpfEnabled()) + ",\"standard\":" + labels(shell.Labels(EditorPage::Standard)) +
        ",\"reduced\":" + labels(shell.Labels(EditorPage::Reduced)) + "}";
}

}  // namespace servoprog::web
