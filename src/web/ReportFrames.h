#pragma once

#include <cstdint>
#include <span>

#include "link/HidDevice.h"

namespace servoprog::web {

// WebHID hands an input report over as its report number and the data after it; the core works
// on whole 64-byte reports with the report number in byte 0. Data shorter than 63 bytes is padded
// with zeros, longer data is cut at 63 bytes.
link::Report InputReport(std::uint8_t reportNumber, std::span<const std::uint8_t> data);

// The 63 data bytes that WebHID's sendReport takes beside the report number (byte 0).
std::span<const std::uint8_t, link::kReportSize - 1> OutputData(const link::Report& report);

}  // namespace servoprog::web
