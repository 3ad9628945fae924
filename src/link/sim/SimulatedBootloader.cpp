/*
 * Simulates a servo's bootloader so that a flashing session can be run against a test double.
 * Attach routes all four bootloader banks to one Handle, which dispatches on the bank byte. Only
 * the query opens a session: it resets the XOR mask, and the later commands are refused until it
 * has succeeded. Writes are unmasked with the mask agreed through AgreeMask, then either erase
 * pages or program a record into the address-keyed flash map. Counters, the recorded erase
 * requests and the change listener let a test inject faults and check what was programmed.
 */
#include "link/sim/SimulatedBootloader.h"

#include <algorithm>

namespace servoprog::link {
namespace {

constexpr std::size_t kPayloadAt = 3;  // in a request
constexpr std::size_t kReplyAt = 5;    // in an answer
constexpr std::uint8_t kRefusedErase = 0xEE;

// Only the acknowledge byte is set. Every other byte stays zero, so a refusal carries no payload.
Report Answer(bool accepted)
{
    Report answer{};
    answer[1] = accepted ? 1 : 0;
    return answer;
}

}  // namespace

std::shared_ptr<SimulatedBootloader> SimulatedBootloader::Attach(SimulatedServo& servo, BootSettings settings)
{
    auto bootloader = std::make_shared<SimulatedBootloader>(settings);
    // The lambda holds a copy of the shared pointer, so the servo's handler table shares ownership
    // of the bootloader.
    for (std::uint8_t bank : {kBootQuery, kBootMask, kBootWrite, kBootLeave})
        servo.SetHandler(bank, [bootloader](const Report& request) { return bootloader->Handle(request); });
    return bootloader;
}

Report SimulatedBootloader::Handle(const Report& request)
{
    switch (request[1]) {
    case kBootQuery: return Query(request);
    case kBootMask: return active_ ? AgreeMask(request) : Answer(false);
    case kBootWrite: return active_ ? Write(request) : Answer(false);
    case kBootLeave: return active_ ? Leave(request) : Answer(false);
    default: return Answer(false);
    }
}

// Succeeds only when byte 2 equals the pattern's length and the pattern bytes follow from byte 3.
// Each success clears the mask, so writes sent before the next AgreeMask are unmasked with all
// zeros.
Report SimulatedBootloader::Query(const Report& request)
{
    if (request[2] != settings_.queryPattern.size()
        || !std::equal(settings_.queryPattern.begin(), settings_.queryPattern.end(), request.begin() + kPayloadAt))
        return Answer(false);
    ++queries_;
    active_ = true;
    mask_.fill(0);
    Report answer = Answer(true);
    // A version shorter than four characters is padded with zero bytes, and any characters past
    // the fourth are dropped.
    for (std::size_t i = 0; i < 4; ++i)
        answer[kReplyAt + i] = i < version_.size() ? static_cast<std::uint8_t>(version_[i]) : 0;
    answer[kReplyAt + 4] = identity_[0];
    answer[kReplyAt + 5] = identity_[1];
    return answer;
}

Report SimulatedBootloader::AgreeMask(const Report& request)
{
    if (request[2] != kBootPayloadSize)
        return Answer(false);
    Report answer = Answer(true);
    for (std::size_t i = 0; i < kBootPayloadSize; ++i) {
        // A linear congruential step; its top byte becomes this position's own byte, which SetSeed
        // makes repeatable.
        noise_ = noise_ * 1664525u + 1013904223u;
        const auto own = static_cast<std::uint8_t>(noise_ >> 24);
        answer[kReplyAt + i] = own;
        mask_[i] = static_cast<std::uint8_t>(request[kPayloadAt + i] ^ own);
    }
    return answer;
}

Report SimulatedBootloader::Write(const Report& request)
{
    if (request[2] != kBootPayloadSize)
        return Answer(false);
    std::array<std::uint8_t, kBootPayloadSize> payload{};
    for (std::size_t i = 0; i < kBootPayloadSize; ++i)
        payload[i] = static_cast<std::uint8_t>(request[kPayloadAt + i] ^ mask_[i]);

    Report answer = Answer(true);
    std::uint8_t& reply = answer[kReplyAt];
    // The nth counters start at 0, and 0 never matches a counter that has already been
    // incremented, so no fault is injected until one is set.
    if (payload[0] == kBootEraseHead) {
        ++erases_;
        eraseRequests_.emplace_back(payload[1], payload[2]);
        if (erases_ == refuseEraseAt_) {
            reply = kRefusedErase;
        } else {
            Erase(payload[1], payload[2]);
            reply = kBootErased;
        }
    } else if (payload[0] == kBootDataHead && payload[1] <= 16 && payload[4] == 0) {
        ++dataWrites_;
        const std::uint8_t count = payload[1];
        const auto address = static_cast<std::uint16_t>(payload[2] << 8 | payload[3]);
        unsigned sum = 0;
        // Sums count, both address bytes, type and data. For example, count 2 at 0x0100 with data
        // 0x12 0x34 sums to 0x49, and the reply is 0xB7. A sum of 0 gives 0x100, which the cast
        // turns into 0.
        for (std::size_t i = 1; i < 5u + count; ++i)
            sum += payload[i];
        for (std::uint8_t i = 0; i < count; ++i)
            flash_[static_cast<std::uint16_t>(address + i)] = payload[5 + i];
        reply = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
        if (dataWrites_ == wrongChecksum_.first)
            reply = wrongChecksum_.second;
    }
    // This runs for every correctly sized write, including payloads that are neither erase nor
    // data.
    if (changed_)
        changed_();
    return answer;
}

Report SimulatedBootloader::Leave(const Report& request)
{
    if (request[2] != kBootPayloadSize
        || !std::equal(settings_.exitPattern.begin(), settings_.exitPattern.end(), request.begin() + kPayloadAt))
        return Answer(false);
    ++leaves_;
    active_ = false;
    if (changed_)
        changed_();
    return Answer(true);
}

void SimulatedBootloader::Erase(std::uint8_t firstPage, std::uint8_t pageCount)
{
    if (pageCount == 0) {
        flash_.clear();
        return;
    }
    const std::size_t from = firstPage * kPageSize;
    // The end is clamped to 64 KiB. For example, page 0xFF with count 2 gives 0xFF00 to 0x10000,
    // and the end iterator is used because 0x10000 cast to 16 bits would wrap to 0.
    const std::size_t to = std::min<std::size_t>(from + pageCount * kPageSize, 0x10000);
    flash_.erase(flash_.lower_bound(static_cast<std::uint16_t>(from)),
        to >= 0x10000 ? flash_.end() : flash_.lower_bound(static_cast<std::uint16_t>(to)));
}

}  // namespace servoprog::link
