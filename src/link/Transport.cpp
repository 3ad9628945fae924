#include "link/Transport.h"

#include <algorithm>

namespace servoprog::link {
namespace {

// More queued input than a device buffers for a whole session means it is not answering requests.
constexpr int kMaxLateAnswers = 64;

}  // namespace

bool Transport::Fail(FailureKind kind, std::string text)
{
    lastFailure_ = {kind, std::move(text)};
    return false;
}

namespace {

std::string WithDeviceText(std::string what, const HidDevice& device)
{
    const std::string detail = device.LastError();
    return detail.empty() ? what : what + ": " + detail;
}

}  // namespace

// An answer owed to a request whose reader gave up may still be on its way. Each one is waited for
// (at most the read time limit) and thrown away. While one has not come, no request is sent, since
// its answer could not be told from the late one; an answer still missing long after its request
// (kOwedAnswerHorizonMs) is taken as lost.
bool Transport::SettleOwedAnswers(HidDevice& device)
{
    if (owedBy_ != &device)
        owedSince_.clear();  // another adapter owes nothing
    Report late{};
    while (!owedSince_.empty()) {
        if (clock_.NowMs() - owedSince_.front() > kOwedAnswerHorizonMs) {
            owedSince_.pop_front();
            continue;
        }
        switch (device.ReadReport(late, readTimeoutMs_)) {
        case HidStatus::Ok:
            owedSince_.pop_front();
            continue;
        case HidStatus::Timeout:
            return Fail(FailureKind::LateAnswers,
                "An answer to an earlier request is still outstanding after " + std::to_string(readTimeoutMs_) + " ms");
        case HidStatus::Gone:
            owedSince_.clear();
            return Fail(FailureKind::AdapterGone, WithDeviceText("The adapter went away", device));
        case HidStatus::Error:
            owedSince_.pop_front();
            return Fail(FailureKind::ReadFailed, WithDeviceText("Reading a late answer failed", device));
        }
    }
    return true;
}

bool Transport::DrainLateAnswers(HidDevice& device)
{
    if (!SettleOwedAnswers(device))
        return false;
    Report late{};
    for (int i = 0; i < kMaxLateAnswers; ++i) {
        switch (device.ReadReport(late, 0)) {
        case HidStatus::Ok:
            continue;
        case HidStatus::Timeout:
            return true;
        case HidStatus::Error:
            return Fail(FailureKind::ReadFailed, WithDeviceText("Reading queued input failed", device));
        case HidStatus::Gone:
            return Fail(FailureKind::AdapterGone, WithDeviceText("The adapter went away", device));
        }
    }
    return Fail(FailureKind::ReadFailed, "The adapter sends input nobody asked for");
}

bool Transport::Send(const Report& request)
{
    HidDevice* device = state_.HidDevice;
    if (device == nullptr)
        return Fail(FailureKind::NoAdapter, "No adapter is connected");
    if (!DrainLateAnswers(*device))
        return false;
    sentAt_ = clock_.NowMs();
    switch (device->WriteReport(request)) {
    case HidStatus::Ok:
        return true;
    case HidStatus::Gone:
        return Fail(FailureKind::AdapterGone, WithDeviceText("The adapter went away", *device));
    case HidStatus::Timeout:
    case HidStatus::Error:
        break;
    }
    return Fail(FailureKind::WriteFailed, WithDeviceText("Writing the request failed", *device));
}

bool Transport::Receive(Report& answer)
{
    HidDevice* device = state_.HidDevice;
    if (device == nullptr)
        return Fail(FailureKind::NoAdapter, "No adapter is connected");
    switch (device->ReadReport(answer, readTimeoutMs_)) {
    case HidStatus::Ok:
        return true;
    case HidStatus::Timeout:
        owedSince_.push_back(sentAt_);
        owedBy_ = device;
        return Fail(FailureKind::NoAnswer, "No answer within " + std::to_string(readTimeoutMs_) + " ms");
    case HidStatus::Gone:
        return Fail(FailureKind::AdapterGone, WithDeviceText("The adapter went away", *device));
    case HidStatus::Error:
        break;
    }
    return Fail(FailureKind::ReadFailed, WithDeviceText("Reading the answer failed", *device));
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
        return Fail(FailureKind::NoAdapter, "No adapter is connected");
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
        [&](std::size_t done, std::size_t) {
            if (InReport[1] != 0)
                return true;
            return Fail(FailureKind::Refused,
                "The servo refused the write at byte " + std::to_string(done) + " (bank " + std::to_string(bank) + ")");
        });
}

}  // namespace servoprog::link
