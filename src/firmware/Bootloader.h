#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "firmware/FirmwareImage.h"
#include "link/BootProtocol.h"
#include "link/LinkState.h"
#include "link/Transport.h"

namespace servoprog::firmware {

using Payload = std::array<std::uint8_t, link::kBootPayloadSize>;

// The pseudo-random number generator of the update; each draw gives a filler byte of 0 to 254
// (its output modulo 255). Tests hand in a fixed sequence.
using RandomSource = std::function<std::uint32_t()>;
RandomSource DefaultRandomSource();
std::uint8_t DrawFiller(RandomSource& random);

// 22 fresh random bytes, as sent for the mask agreement.
Payload RandomPayload(RandomSource& random);
// byte 0 = 0x0A, bytes 1-2 = the erase parameters, bytes 3-21 = fresh filler.
Payload ErasePayload(const EraseLine& erase, RandomSource& random);
// byte 0 = ':', then LL, address high, address low, type and the LL data bytes, then fresh filler
// up to byte 21. The checksum is never sent.
Payload DataPayload(const DataRecord& record, RandomSource& random);
// The exit pattern in bytes 0-2, zeros after it; sent unmasked.
Payload ExitPayload(const link::BootSettings& settings);
// The mask is the XOR of the bytes sent with 0x81 and the bytes of its reply.
Payload MaskFrom(const Payload& sent, const Payload& reply);
Payload Masked(const Payload& payload, const Payload& mask);

// Bootloader frames in the transport's shared report buffers:
//   out: [0]=4, [1]=command, [2]=payload length, [3..]=payload, zeros after it
//   in:  [1]=acknowledge (non-zero), [2]=status (0), [3..4] not examined, [5..]=reply payload
class Bootloader {
public:
    // Selector bytes of the short adapter-configuration frame around an update.
    static constexpr std::uint8_t kSelectorBefore = 0x00;
    static constexpr std::uint8_t kSelectorAfter = 0x13;
    static constexpr std::size_t kQueryCount = 5;
    static constexpr int kQueryPauseMs = 5;

    Bootloader(link::Transport& transport, link::LinkState& state, const link::BootSettings& settings)
        : transport_(transport), state_(state), settings_(settings)
    {
    }

    // Writes one command frame; false, with nothing sent, while no adapter is ready. A count of
    // exactly 5 is the query form: the first payload byte is skipped and the next four are sent
    // with length 4.
    bool BootWriteReport(std::uint8_t command, const std::uint8_t* payload, std::size_t count);
    // Reads one reply; 0 while no adapter is ready, when the read fails, or when the reply is not
    // acknowledged or carries a status. Otherwise count bytes of its payload go to buffer.
    std::size_t BootReadReport(std::uint8_t* buffer, std::size_t count);
    // Tells the bootloader to leave with the exit pattern and reads its one-byte reply, not
    // examined. Nothing while no adapter is ready; no read when the frame could not be written.
    void LeaveBootloader();
    // The short adapter-configuration frame: only bytes 0-2 of the out report are set (4, 0x90,
    // selector), the rest stays as the last exchange left it. Sent whether the adapter is ready or
    // not; its answer is read and not examined.
    void SendAdapterSelector(std::uint8_t selector);

    // 0x80 with the query pattern, a 5 ms pause, then the 6-byte reply: "V", three version
    // characters and the bootloader's identity. False when it could not be sent or read.
    bool QueryVersion(Clock& clock, std::array<std::uint8_t, 6>& reply);
    // 0x81 with random bytes, read back 22 bytes. False when the exchange failed.
    bool ExchangeMaskBytes(const Payload& sent, Payload& reply);
    // 0x82 with a masked payload; the reply byte is preset to 0 and stays 0 when the exchange fails.
    bool WritePayload(const Payload& masked, std::uint8_t& reply);

private:
    link::Transport& transport_;
    link::LinkState& state_;
    link::BootSettings settings_;
};

}  // namespace servoprog::firmware
