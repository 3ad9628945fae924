#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace servoprog {

// Splits text into lines ended by CR, LF or CR LF. A final line end adds no empty line, so "a\r\n"
// is one line and "" none; empty lines in between are kept ("a\n\nb" is three lines).
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace servoprog
