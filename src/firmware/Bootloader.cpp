/*
 * Builds the 22-byte bootloader payloads and exchanges them as frames in the transport's shared
 * report buffers. The payload builders pad with filler bytes drawn from a RandomSource and carry
 * nothing from one call to the next. A Bootloader object frames commands through BootWriteReport
 * and reads replies through BootReadReport. QueryVersion, ExchangeMaskBytes, WritePayload and
 * LeaveBootloader each pair one write with one read. The mask agreed through ExchangeMaskBytes and
 * MaskFrom must exist before any WritePayload, because erase and data payloads are sent XORed with
 * it.
 */
#include "firmware/Bootloader.h"

#include <algorithm>
#include <random>

namespace servoprog::firmware {
namespace {

// What follows the header of an in report.
constexpr std::size_t kReplyOffset = 5;
// The command payload starts after report number, command and length.
constexpr std::size_t kFrameOffset = 3;

}  // namespace

RandomSource DefaultRandomSource()
{
    std::random_device seed;
    // Seeded once; each call of the returned source advances the same generator.
    return [generator = std::minstd_rand(seed())]() mutable { return static_cast<std::uint32_t>(generator()); };
}

std::uint8_t DrawFiller(RandomSource& random)
{
    // Modulo 255 keeps filler in 0-254, so a filler byte is never 0xFF.
    return static_cast<std::uint8_t>(random() % 255u);
}

Payload RandomPayload(RandomSource& random)
{
    Payload payload{};
    for (std::uint8_t& byte : payload)
        byte = DrawFiller(random);
    return payload;
}

Payload ErasePayload(const EraseLine& erase, RandomSource& random)
{
    Payload payload{};
    payload[0] = link::kBootEraseHead;
    payload[1] = erase.parameter1;
    payload[2] = erase.parameter2;
    // Bytes 3 to the end are filler, so identical erase lines still send different payloads.
    for (std::size_t i = 3; i < payload.size(); ++i)
        payload[i] = DrawFiller(random);
    return payload;
}

Payload DataPayload(const DataRecord& record, RandomSource& random)
{
    Payload payload{};
    payload[0] = link::kBootDataHead;
    const auto sent = record.Sent();
    std::copy(sent.begin(), sent.end(), payload.begin() + 1);
    // A record with 16 data bytes fills bytes 0-20, which leaves byte 21 as filler.
    for (std::size_t i = 1 + sent.size(); i < payload.size(); ++i)
        payload[i] = DrawFiller(random);
    return payload;
}

Payload ExitPayload(const link::BootSettings& settings)
{
    Payload payload{};
    std::copy(settings.exitPattern.begin(), settings.exitPattern.end(), payload.begin());
    return payload;
}

Payload MaskFrom(const Payload& sent, const Payload& reply)
{
    Payload mask{};
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<std::uint8_t>(sent[i] ^ reply[i]);
    return mask;
}

Payload Masked(const Payload& payload, const Payload& mask)
{
    // XOR undoes itself, so the same routine that derives the mask also applies it.
    return MaskFrom(payload, mask);
}

bool Bootloader::BootWriteReport(std::uint8_t command, const std::uint8_t* payload, std::size_t count)
{
    if (!state_.AdapterReady)
        return false;
    const bool query = count == kQueryCount;
    // In the query form byte 0 of the buffer is skipped and length 4 is sent, which is why
    // QueryVersion leaves byte 0 of its array empty.
    const std::uint8_t* from = query ? payload + 1 : payload;
    const std::size_t sent = query ? kQueryCount - 1 : count;
    link::Report& out = transport_.OutReport;
    // A payload that does not fit after the 3-byte header is refused with nothing sent.
    if (sent > out.size() - kFrameOffset)
        return false;
    // Cleared first so that bytes past the payload go out as zeros.
    out.fill(0);
    out[0] = link::kReportNumber;
    out[1] = command;
    out[2] = static_cast<std::uint8_t>(sent);
    std::copy_n(from, sent, out.begin() + kFrameOffset);
    return transport_.SendOutReport();
}

std::size_t Bootloader::BootReadReport(std::uint8_t* buffer, std::size_t count)
{
    if (!state_.AdapterReady)
        return 0;
    if (!transport_.ReceiveInReport())
        return 0;
    const link::Report& in = transport_.InReport;
    // The reply is taken only when acknowledged with zero status, and only if count bytes fit
    // after offset 5; otherwise nothing is copied into buffer.
    if (in[1] == 0 || in[2] != 0 || count > in.size() - kReplyOffset)
        return 0;
    std::copy_n(in.begin() + kReplyOffset, count, buffer);
    return count;
}

void Bootloader::LeaveBootloader()
{
    if (!state_.AdapterReady)
        return;
    const Payload exit = ExitPayload(settings_);
    if (!BootWriteReport(link::kBootLeave, exit.data(), exit.size()))
        return;
    std::uint8_t ignored = 0;
    BootReadReport(&ignored, 1);
}

void Bootloader::SendAdapterSelector(std::uint8_t selector)
{
    link::Report& out = transport_.OutReport;
    out[0] = link::kReportNumber;
    out[1] = link::kConfigWriteBank;
    out[2] = selector;
    // Only bytes 0-2 are set, unlike BootWriteReport, and the read that follows only drains the
    // answer.
    if (transport_.SendOutReport())
        transport_.ReceiveInReport();
}

bool Bootloader::QueryVersion(Clock& clock, std::array<std::uint8_t, 6>& reply)
{
    std::array<std::uint8_t, kQueryCount> query{};
    std::copy(settings_.queryPattern.begin(), settings_.queryPattern.end(), query.begin() + 1);
    if (!BootWriteReport(link::kBootQuery, query.data(), query.size()))
        return false;
    // The pause comes between the write and the read of the reply.
    clock.SleepMs(kQueryPauseMs);
    return BootReadReport(reply.data(), reply.size()) == reply.size();
}

bool Bootloader::ExchangeMaskBytes(const Payload& sent, Payload& reply)
{
    return BootWriteReport(link::kBootMask, sent.data(), sent.size())
        && BootReadReport(reply.data(), reply.size()) == reply.size();
}

bool Bootloader::WritePayload(const Payload& masked, std::uint8_t& reply)
{
    reply = 0;
    return BootWriteReport(link::kBootWrite, masked.data(), masked.size()) && BootReadReport(&reply, 1) == 1;
}

}  // namespace servoprog::firmware
