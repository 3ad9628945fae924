#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/FamilyTable.h"
#include "link/HidDevice.h"

namespace servoprog::link {

// A servo behind the simulated adapter. It answers the requests the adapter passes on, by bank:
//   0x8A  probe / identity record: acknowledged only for the probe the family answers (count 4;
//         438: count 254) at address 0; [5]=family byte, [6..8]=version bytes
//   0xCD  read memory: the parameter block from address 0 (bytes past it read 0); family 438
//         answers only at 0x55A7 (its 22-byte block) and 0x55AA (its 13-byte identity block)
//   0xCB  write memory: bytes within the block are stored, anything past its end is refused;
//         family 438 takes only its 23-byte frame at 0x55A9 (0xA9, block bytes 0 to 20, their
//         sum modulo 256) and refuses any other with acknowledge 0, storing nothing
//   0x5A  restore the factory block; the answer's data byte is 0xAA (or, refused, 0 with
//         acknowledge 0 and nothing restored)
// Further banks (the bootloader's commands) are added with SetHandler.
class SimulatedServo {
public:
    // Builds the answer to one request; byte 0 of the answer is set by the adapter.
    using Handler = std::function<Report(const Report& request)>;

    static constexpr const std::array<int, 5>& kFamilies = kFamilyCodes;
    static bool IsKnownFamily(int family);

    // A servo of one of kFamilies, holding its factory values; std::invalid_argument for others.
    explicit SimulatedServo(int family);

    int Family() const { return family_; }

    // The answer to a request on the servo's banks; none for a bank the servo does not know.
    std::optional<Report> Handle(const Report& request);
    // Replaces or adds the handler of a bank.
    void SetHandler(std::uint8_t bank, Handler handler) { handlers_[bank] = std::move(handler); }

    // Version bytes of the probe answer and identity record (the middle one is 0x13 for a servo
    // detection accepts).
    const std::array<std::uint8_t, 3>& Version() const { return version_; }
    void SetVersion(const std::array<std::uint8_t, 3>& version) { version_ = version; }

    // The parameter block: 95 bytes at address 0 (851: 43 bytes), family 438: 22 bytes at 0x55A7.
    std::vector<std::uint8_t>& Block() { return block_; }
    const std::vector<std::uint8_t>& Block() const { return block_; }
    // Family 438's 13-byte identity block at 0x55AA: name, packed date, firmware; empty otherwise.
    std::vector<std::uint8_t>& IdentityBlock() { return identity_; }
    const std::vector<std::uint8_t>& IdentityBlock() const { return identity_; }

    // The factory block of a family, with every field the editor shows in its range.
    static std::vector<std::uint8_t> FactoryBlock(int family);
    void RestoreFactory();
    // Bank 0x5A refuses: acknowledge 0, data byte 0, memory unchanged.
    void SetFactoryRestoreRefused(bool refused) { restoreRefused_ = refused; }

    // Runs after the memory has changed through a bank: a stored write, a factory restore. The
    // adapter the servo is plugged into holds this hook; others listen on the adapter.
    void SetMemoryListener(std::function<void()> listener) { memoryListener_ = std::move(listener); }

    // The whole memory as one image: the parameter block, then family 438's identity block.
    std::vector<std::uint8_t> MemoryImage() const;
    // Takes an image of exactly MemoryImageSize bytes.
    bool LoadMemoryImage(const std::vector<std::uint8_t>& image);
    std::size_t MemoryImageSize() const { return block_.size() + identity_.size(); }
    // The image as a file. On failure the text says why and the memory is unchanged.
    bool LoadMemoryFile(const std::string& path, std::string& error);
    bool SaveMemoryFile(const std::string& path, std::string& error) const;

private:
    Report Probe(const Report& request) const;
    Report ReadMemory(const Report& request) const;
    Report WriteMemory(const Report& request);
    Report Restore(const Report& request);
    void MemoryChanged() const;

    int family_;
    std::array<std::uint8_t, 3> version_{};
    std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t> identity_;
    std::map<std::uint8_t, Handler> handlers_;
    bool restoreRefused_ = false;
    std::function<void()> memoryListener_;
};

}  // namespace servoprog::link
