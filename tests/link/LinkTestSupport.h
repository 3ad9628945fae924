#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "link/HidDevice.h"
#include "link/sim/SimulatedAdapter.h"

namespace servoprog::link::testing {

// The first count bytes as upper-case hex pairs: "04 CD 00 3B 24".
template <typename Bytes>
std::string Hex(const Bytes& bytes, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(bytes[i]));
        if (i != 0)
            text += ' ';
        text += pair;
    }
    return text;
}

// The headers (report number, bank, address, count) of every request the adapter received.
inline std::vector<std::string> RequestHeaders(const SimulatedAdapter& adapter)
{
    std::vector<std::string> headers;
    for (const auto& exchange : adapter.Exchanges())
        headers.push_back(Hex(exchange.request, 5));
    return headers;
}

}  // namespace servoprog::link::testing
