/*
 * Table-driven check of SplitLines. Each case pairs a text with the lines it must yield and names
 * the line-ending rule it tests: CR, LF and CR LF each end a line, LF CR and CR CR count as two
 * ends, a final line end adds no empty line, and other bytes, NUL included, stay in the line.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/TextLines.h"

namespace servoprog {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* description;
    std::string_view text;
    Lines lines;
};

const SplitCase kSplitCases[] = {
    {"empty text has no lines", "", {}},
    {"text without a line end is one line", "SUCESS", {"SUCESS"}},
    {"a final CR LF adds no empty line", "a\r\nb\r\n", {"a", "b"}},
    {"CR, LF and CR LF each end one line", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
    {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
    {"CR CR is two line ends", "a\r\rb", {"a", "", "b"}},
    {"empty lines between line ends are kept", "a\r\n\r\n\nb", {"a", "", "", "b"}},
    {"a lone line end is one empty line", "\r\n", {""}},
    {"a second final line end leaves one empty line", "a\n\n", {"a", ""}},
    {"a leading line end gives an empty first line", "\nx", {"", "x"}},
    {"a final lone CR ends the line", "a\r", {"a"}},
    {"other control characters and NUL stay in the line", std::string_view("a\tb\0c", 5),
     {std::string("a\tb\0c", 5)}},
};

TEST(SplitLines, EndsLinesAtCrLfOrCrLf)
{
    for (const SplitCase& c : kSplitCases) {
        // Each failure is tagged with the case's description, so the loop shows which rule broke.
        SCOPED_TRACE(c.description);
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

}  // namespace
}  // namespace servoprog
