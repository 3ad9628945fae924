/*
 * Checks the web side's pure functions without a browser. InputReport and OutputData convert
 * between a report number with its data and a 64-byte link report. The JSON checks cover
 * ControlJson, LayoutJson, ShellJson and JsonString, built from the editor model and shell state.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "params/Controls.h"
#include "params/EditorModel.h"
#include "web/EditorJson.h"
#include "web/ReportFrames.h"

namespace servoprog::web {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits every three characters, so the text must have exactly one blank between
// byte pairs; empty text gives no bytes.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(ReportFrames, InputReportsAreRebuiltWithTheReportNumberFirst)
{
    struct Case {
        const char* description;
        std::uint8_t number;
        const char* data;
        const char* start;  // the first bytes of the 64-byte report
        std::size_t nonZero;  // bytes up to the last non-zero one
    };
    const Case cases[] = {
        {"a full answer", 4, "01 00 8a 00 04 03 13 05", "04 01 00 8a 00 04 03 13 05", 9},
        {"a short answer is padded with zeros", 4, "01", "04 01 00 00", 2},
        {"no data at all", 4, "", "04 00 00", 1},
        {"another report number is kept as it came", 7, "aa bb", "07 aa bb 00", 3},
    };
    // Trailing zeros are counted off from the end, so nonZero is the report number plus the data
    // up to its last non-zero byte, which is 1 when there is no data.
    for (const Case& c : cases) {
        const link::Report report = InputReport(c.number, FromHex(c.data));
        const Bytes start = FromHex(c.start);
        EXPECT_EQ(Bytes(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(start.size())), start) << c.description;
        std::size_t last = report.size();
        while (last > 0 && report[last - 1] == 0)
            --last;
        EXPECT_EQ(last, c.nonZero) << c.description;
    }
}

TEST(ReportFrames, DataBeyondSixtyThreeBytesIsCut)
{
    Bytes data(70);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i + 1);
    // Seventy data bytes plus the number would need 71 bytes; only the first 63 fit, so report
    // byte 63 holds data byte 63, 0x3F.
    const link::Report report = InputReport(4, data);
    EXPECT_EQ(report[0], 0x04);
    EXPECT_EQ(report[1], 0x01);
    EXPECT_EQ(report[63], 0x3f);
}

TEST(ReportFrames, OutputDataIsTheReportAfterItsNumber)
{
    link::Report report{};
    const Bytes frame = FromHex("04 cd 00 40 08");
    std::copy(frame.begin(), frame.end(), report.begin());
    report[63] = 0x5a;
    // OutputData drops byte 0 and returns the other 63 bytes, the last one included.
    const auto data = OutputData(report);
    ASSERT_EQ(data.size(), 63u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), FromHex("cd 00 40 08"));
    EXPECT_EQ(data[62], 0x5a);
}

// Ids follow the control order, and each kind has its own fields: the hidden track has no caption,
// spins carry step, enabled and unit, and captions carry their text.
TEST(EditorJson, ControlsAtStartAsThePageReceivesThem)
{
    params::EditorModel model([] { return 0; });
    model.RunStartCaptions();
    struct Case {
        const char* description;
        params::ControlId id;
        const char* json;
    };
    using C = params::ControlId;
    const Case cases[] = {
        {"track bar with its caption", C::rztrAngle,
         R"({"id":0,"name":"rztrAngle","kind":"track","visible":true,"min":1,"max":255,"position":21,"caption":"lbl2"})"},
        {"the hidden pulse range", C::rztrPPM,
         R"({"id":5,"name":"rztrPPM","kind":"track","visible":false,"min":0,"max":2,"position":0})"},
        {"check box", C::ckNB,
         R"({"id":10,"name":"ckNB","kind":"check","text":"Narrow Band","checked":false,"enabled":true,"readOnly":false})"},
        {"list with its items", C::cbbLostPPM,
         R"({"id":15,"name":"cbbLostPPM","kind":"list","index":0,"items":["Release","Keep Position","Go Neutral Position"]})"},
        {"disabled spin edit in seconds", C::edtL1Time,
         R"({"id":16,"name":"edtL1Time","kind":"spin","value":1.5,"min":0,"max":10.5,"step":0.2,"enabled":false,"unit":"S"})"},
        {"tuning value", C::tb_samp,
         R"({"id":23,"name":"tb_samp","kind":"tuning","value":6,"min":2,"max":255,"step":1,"caption":"vglblLabel2"})"},
        {"caption written by its rule", C::lbl3, R"({"id":25,"name":"lbl3","kind":"caption","text":"PWM Power: 39.2 %"})"},
        {"heading", C::lbl8, R"({"id":34,"name":"lbl8","kind":"heading","text":"Level 1: "})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ControlJson(model, c.id), c.json) << c.description;
}

// Each name must be found, quoted, exactly once in the layout, so a control that is left out or
// appears twice fails.
TEST(EditorJson, TheLayoutShowsEveryControlOnce)
{
    const std::string layout = LayoutJson();
    for (int i = 0; i < params::kControlCount; ++i) {
        const std::string quoted = "\"" + std::string(params::ControlName(static_cast<params::ControlId>(i))) + "\"";
        const auto first = layout.find(quoted);
        EXPECT_NE(first, std::string::npos) << quoted;
        EXPECT_EQ(layout.find(quoted, first + 1), std::string::npos) << quoted;
    }
}

TEST(EditorJson, ShellAndTexts)
{
    ShellState shell;
    // The quote in the servo name is escaped, and the reduced page keeps its empty texts.
    shell.ShowConnected(true);
    shell.SetServoName(EditorPage::Standard, "DS\"850");
    EXPECT_EQ(ShellJson(shell),
        R"({"page":"standard","picturesPage":"standard","connected":true,"defaultEnabled":true,"upfEnabled":true,)"
        R"("standard":["Servo Name: DS\"850","Manufacture: ","Firmware: "],)"
        R"("reduced":["Servo Name: ","Manufacture: ","Firmware: "]})");
    EXPECT_EQ(JsonString("a\\b\n\x01"), R"("a\\b\u000a\u0001")");
}

}  // namespace
}  // namespace servoprog::web
