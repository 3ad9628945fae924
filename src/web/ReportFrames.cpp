/*
 * Converts between WebHID's split form (report number plus data) and the core's fixed-size
 * reports.
 */
#include "web/ReportFrames.h"

#include <algorithm>

namespace servoprog::web {

link::Report InputReport(std::uint8_t reportNumber, std::span<const std::uint8_t> data)
{
    link::Report report{};
    report[0] = reportNumber;
    const std::size_t count = std::min(data.size(), report.size() - 1);
    std::copy_n(data.begin(), count, report.begin() + 1);
    return report;
}

std::span<const std::uint8_t, link::kReportSize - 1> OutputData(const link::Report& report)
{
    // subspan<1> drops byte 0 with a fixed extent, giving a 63-byte view over the report without
    // copying.
    return std::span<const std::uint8_t, link::kReportSize>(report).subspan<1>();
}

}  // namespace servoprog::web
