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

// Walks [address, address + length) in chunks of up to 59 bytes: pause, header, fill(done, chunk),
// one exchange, take(done, chunk). Stops with false at the first failed exchange or refused chunk.
template <typename Fill, typename Take>
bool Transport::WalkChunks(std::uint8_t bank, std::uint16_t address, std::uint16_t length, Fill fill, Take take)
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
        fill(done, chunk);
        if (!Send(OutReport) || !Receive(InReport) || !take(done, chunk))
            return false;
        address = static_cast<std::uint16_t>(address + chunk);
        done += chunk;
    }
    return true;
}

bool Transport::ReadServoMemory(std::uint8_t bank, std::uint16_t address, std::uint8_t* buffer, std::uint16_t length)
{
    return WalkChunks(
        bank, address, length, [](std::size_t, std::size_t) {},
        [&](std::size_t done, std::size_t chunk) {
            std::copy_n(InReport.begin() + 5, chunk, buffer + done);
            return true;  // the acknowledge of a read is not examined
        });
}

bool Transport::WriteServoMemory(std::uint8_t bank, std::uint16_t address, const std::uint8_t* data, std::uint16_t length)
{
    return WalkChunks(
        bank, address, length,
        [&](std::size_t done, std::size_t chunk) { std::copy_n(data + done, chunk, OutReport.begin() + 5); },
        [&](std::size_t, std::size_t) { return InReport[1] != 0; });
}

}  // namespace servoprog::link
