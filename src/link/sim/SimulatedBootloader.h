#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/BootProtocol.h"
#include "link/HidDevice.h"
#include "link/sim/SimulatedServo.h"

namespace servoprog::link {

// The bootloader of a simulated servo. Attached to a servo it answers the four bootloader commands
// through the servo's bank handlers; a reply carries acknowledge 1, status 0 and its payload
// from byte 5, a refusal acknowledge 0.
//
//   0x80  query pattern -> "V", three version characters, the two identity bytes; the bootloader
//         is entered. A wrong pattern is refused.
//   0x81  22 bytes -> 22 bytes of its own; the XOR of both is the mask of this session.
//   0x82  22 masked bytes; unmasked, an erase payload (0x0A, first page, page count) is answered
//         0x55, a data payload (":", LL, address, type 00, data) is programmed and answered with
//         the Intel HEX checksum of its record; anything else is answered 0.
//   0x83  exit pattern in bytes 0-2 -> one byte; the bootloader is left and the servo's identity
//         answers the poll as before.
// 0x81 to 0x83 are refused while the bootloader has not been entered.
//
// Flash is 64 KiB in pages of 256 bytes. An erase clears the page count pages from the first page
// on (count 0: the whole flash); the programmed bytes are kept by address, so that a test can
// compare them with the data of an image.
class SimulatedBootloader {
public:
    static constexpr std::size_t kPageSize = 256;
    static inline const std::string kDefaultVersion = "V1.2";
    static constexpr std::array<std::uint8_t, 2> kDefaultIdentity{0x10, 0x01};

    explicit SimulatedBootloader(BootSettings settings = {}) : settings_(settings) {}

    // Installs a bootloader on the servo, which keeps it alive through its handlers.
    static std::shared_ptr<SimulatedBootloader> Attach(SimulatedServo& servo, BootSettings settings = {});

    // Four characters, "V1.2" by default ("V0.2" is too old for the program).
    void SetVersion(const std::string& version) { version_ = version; }
    void SetIdentity(const std::array<std::uint8_t, 2>& identity) { identity_ = identity; }
    // The seed of the bootloader's own random mask bytes.
    void SetSeed(std::uint32_t seed) { noise_ = seed; }

    // Faults, counted from the session's start (1 is the first erase or the first data payload).
    void RefuseErase(int nth) { refuseEraseAt_ = nth; }
    void AnswerWrongChecksum(int nth, std::uint8_t reply) { wrongChecksum_ = {nth, reply}; }

    bool Active() const { return active_; }
    int Queries() const { return queries_; }
    int Leaves() const { return leaves_; }
    int Erases() const { return erases_; }
    int DataWrites() const { return dataWrites_; }
    const std::array<std::uint8_t, kBootPayloadSize>& Mask() const { return mask_; }
    // Every erase as (first page, page count), in order.
    const std::vector<std::pair<std::uint8_t, std::uint8_t>>& EraseRequests() const { return eraseRequests_; }
    // The bytes programmed since they were last erased, by address.
    const std::map<std::uint16_t, std::uint8_t>& Flash() const { return flash_; }

    // Called after every erase, programmed record and leave, e.g. to show the flash's fill.
    void SetChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

    // The answer to one bootloader request (bank 0x80 to 0x83).
    Report Handle(const Report& request);

private:
    Report Query(const Report& request);
    Report AgreeMask(const Report& request);
    Report Write(const Report& request);
    Report Leave(const Report& request);
    void Erase(std::uint8_t firstPage, std::uint8_t pageCount);

    BootSettings settings_;
    std::string version_ = kDefaultVersion;
    std::array<std::uint8_t, 2> identity_ = kDefaultIdentity;
    std::uint32_t noise_ = 0x1F2E3D4C;
    bool active_ = false;
    std::array<std::uint8_t, kBootPayloadSize> mask_{};
    int queries_ = 0;
    int leaves_ = 0;
    int erases_ = 0;
    int dataWrites_ = 0;
    int refuseEraseAt_ = 0;
    std::pair<int, std::uint8_t> wrongChecksum_{0, 0};
    std::vector<std::pair<std::uint8_t, std::uint8_t>> eraseRequests_;
    std::map<std::uint16_t, std::uint8_t> flash_;
    std::function<void()> changed_;
};

}  // namespace servoprog::link
