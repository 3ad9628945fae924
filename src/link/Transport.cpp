#include "link/Transport.h"

#include <algorithm>

namespace servoprog::link {
namespace {

// More queued input than a device buffers for a whole session means it is not answering requests.
constexpr int kMaxLateAnswers = 64;

}  // namespace

bool Transport::DrainLateAnswers(HidDevice& device)
{
    Report late{};
    for (int i = 0; i < kMaxLateAnswers; ++i) {
        switch (device.ReadReport(late, 0)) {
        case HidStatus::Ok:
            continue;
        case HidStatus::Timeout:
            return true;
        case HidStatus::Error:
        case HidStatus::Gone:
            return false;
        }
    }
    return false;
}

bool Transport::Send(const Report& request)
{
    HidDevice* device = state_.HidDevice;
    if (device == nullptr)
        return false;
    if (!DrainLateAnswers(*device))
        return false;
    return device->WriteReport(request) == HidStatus::Ok;
}

bool Transport::Receive(Report& answer)
{
    HidDevice* device = state_.HidDevice;
    if (device == nullptr)
        return false;
    return device->ReadReport(answer, readTimeoutMs_) == HidStatus::Ok;
}

bool Transport::Exchange(const Report& request, Report& answer)
{
    return Send(request) && Receive(answer);
}

void Transport::FillHeader(std::uint8_t bank, std::uint16_t address, std::size_t chunk)
{
    OutReport.fill(0);
    OutReport[0] = kReportNumber;
    OutReport[1] = bank;
    OutReport[2] = static_cast<std::uint8_t>(address >> 8);
    OutReport[3] = static_cast<std::uint8_t>(address & 0xFF);
    OutReport[4] = static_cast<std::uint8_t>(chunk);
}

bool Transport::ReadServoMemory(std::uint8_t bank, std::uint16_t address, std::uint8_t* buffer, std::uint16_t length)
{
    if (length == 0)
        return true;
    if (state_.HidDevice == nullptr)
        return false;
    std::size_t done = 0;
    while (done < length) {
        const std::size_t chunk = std::min<std::size_t>(length - done, kChunkSize);
        clock_.SleepMs(kExchangePauseMs);
        FillHeader(bank, address, chunk);
        if (!Send(OutReport) || !Receive(InReport))
            return false;
        std::copy_n(InReport.begin() + 5, chunk, buffer + done);
        address = static_cast<std::uint16_t>(address + chunk);
        done += chunk;
    }
    return true;
}

bool Transport::WriteServoMemory(std::uint8_t bank, std::uint16_t address, const std::uint8_t* data, std::uint16_t length)
{
    if (length == 0)
        return true;
    if (state_.HidDevice == nullptr)
        return false;
    std::size_t done = 0;
    while (done < length) {
        const std::size_t chunk = std::min<std::size_t>(length - done, kChunkSize);
        clock_.SleepMs(kExchangePauseMs);
        FillHeader(bank, address, chunk);
        std::copy_n(data + done, chunk, OutReport.begin() + 5);
        if (!Send(OutReport) || !Receive(InReport))
            return false;
        if (InReport[1] == 0)
            return false;
        address = static_cast<std::uint16_t>(address + chunk);
        done += chunk;
    }
    return true;
}

}  // namespace servoprog::link
