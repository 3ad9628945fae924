/*
 * Simulates a servo answering request reports by bank, keeping each family's parameter block (and
 * family 438's identity block) as byte vectors. The constructor fills the factory values and
 * installs one handler per bank in a map. Handle looks up byte 1 in that map, and SetHandler lets
 * the bootloader add its banks to the same table. Family 438 uses fixed addresses and a
 * checksummed write frame, while the other families address their block directly from 0. Writes
 * and restores call the memory listener. The whole memory can also be saved to or loaded from a
 * file as one flat image.
 */
#include "link/sim/SimulatedServo.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>

namespace servoprog::link {
namespace {

constexpr std::uint8_t kProbeBank = 0x8A;
constexpr std::uint8_t kReadBank = kParamReadBank;
constexpr std::uint8_t kWriteBank = kParamWriteBank;
constexpr std::uint8_t kRestoreBank = kFactoryBank;
constexpr std::uint8_t kShortProbeCount = 4;
constexpr std::uint8_t kLongProbeCount = 254;
constexpr std::uint16_t kBlock438Address = FindFamily(kFamily438)->readAddress;
constexpr std::uint16_t kWriteFrame438Address = FindFamily(kFamily438)->writeAddress;
constexpr std::uint16_t kIdentity438Address = kIdentityAddress438;
constexpr std::size_t kWriteFrame438Size = FindFamily(kFamily438)->writeLength;
constexpr std::uint8_t kWriteFrame438Start = 0xA9;
constexpr std::uint8_t kRestored = kFactoryDone;

// Returns 0 for a family missing from the family table.
std::uint8_t FamilyByte(int family)
{
    const FamilyInfo* info = FindFamily(family);
    return info != nullptr ? info->codeByte : 0;
}

// Copies only the name's characters, with no terminator. The block is zero-filled, so the bytes
// after the name stay 0.
void PutName(std::vector<std::uint8_t>& block, std::size_t offset, const char* name)
{
    std::memcpy(block.data() + offset, name, std::strlen(name));
}

// Big-endian: the high byte goes first. For example, 15312 (0x3BD0) becomes 0x3B, 0x50 + 0x80 at
// offset and offset+1, that is 0x3B then 0xD0.
void Put16(std::vector<std::uint8_t>& block, std::size_t offset, unsigned value)
{
    block[offset] = static_cast<std::uint8_t>(value >> 8);
    block[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Families 850, 855 and 760 share this layout. Four parameter sets, pulse limits of the standard
// range, overload protection on with its three levels, lost-signal protection keeping position.
std::vector<std::uint8_t> Factory850(const char* name)
{
    // Every byte that is not set below stays 0. The name starts at byte 64, within the 95 bytes.
    std::vector<std::uint8_t> block(95, 0);
    Put16(block, 0, 15312);  // PulseMax, 2499.9 us
    Put16(block, 2, 3062);   // PulseMin, 499.9 us
    block[4] = block[5] = 100;  // Angle, Angle2
    block[6] = 0x80;            // Neutral 0
    block[7] = 3;               // SoftStart level 3
    for (std::size_t offset : {8, 25, 27, 29})
        Put16(block, offset, 6);  // SysAmp
    for (std::size_t offset : {10, 39, 41, 43})
        Put16(block, offset, 100);  // Damping
    block[12] = 0x20;  // Sensitivity "High"
    block[15] = 180;   // PwmPower of set 3
    block[17] = block[18] = block[19] = 200;
    block[20] = 18;  // MinPower of sets 0 to 3
    block[21] = 10;
    block[22] = 6;
    block[23] = 2;
    block[37] = 0xD0;  // overload protection, lost-signal protection, keep position
    block[48] = 7;     // 2021/3/7
    block[49] = 3;
    block[50] = 21;
    const std::uint8_t overload[] = {153, 15, 102, 49, 74, 100};  // 60 % 1.5 s, 40 % 5.0 s, 29 % 10.2 s
    std::copy(std::begin(overload), std::end(overload), block.begin() + 53);
    PutName(block, 64, name);
    return block;
}

std::vector<std::uint8_t> Factory855()
{
    // Starts from the shared layout and overrides only the bytes that differ for this family.
    auto block = Factory850("DS855");
    block[18] = 200;  // PwmPower
    block[37] = 0x90;
    block[54] = 60;  // ProPTL 6.0 s
    return block;
}

std::vector<std::uint8_t> Factory851()
{
    std::vector<std::uint8_t> block(43, 0);
    block[0] = 6;    // SysAmp
    block[1] = 40;   // Damping
    block[2] = 50;   // Sensitivity "High"
    block[6] = 200;  // PwmPower
    block[7] = 10;   // MinPower
    block[8] = block[9] = 100;  // Angle2, Angle
    block[10] = 3;              // SoftStart
    const std::uint8_t overload[] = {153, 102, 74, 20, 65, 130};  // 60 40 29 %, 1.54 5.0 10.0 s
    std::copy(std::begin(overload), std::end(overload), block.begin() + 12);
    block[20] = 0x40;  // lost-signal protection, keep position
    block[31] = 15;    // 2022/6/15
    block[32] = 6;
    block[33] = 22;
    PutName(block, 34, "DS851");
    return block;
}

std::vector<std::uint8_t> Factory438()
{
    std::vector<std::uint8_t> block(22, 0);
    block[0] = 6;     // SysAmp
    block[1] = 30;    // Damping
    block[2] = 28;    // Sensitivity "High"
    block[4] = 0xF0;  // Neutral 0
    block[5] = 47;    // Neutral2
    block[6] = 200;   // PwmPower
    block[7] = 10;    // MinPower
    block[8] = block[9] = 180;  // Angle2, Angle
    block[10] = 3;              // SoftStart
    const std::uint8_t overload[] = {153, 20, 102, 65, 74, 130};
    std::copy(std::begin(overload), std::end(overload), block.begin() + 12);
    block[20] = 0x20;  // keep position on lost signal
    return block;
}

std::vector<std::uint8_t> FactoryIdentity438()
{
    std::vector<std::uint8_t> identity(13, 0);
    PutName(identity, 0, "DS438");
    // Packs year << 9 | month << 5 | day: 11776 + 160 + 20 = 11956 = 0x2EB4. Put16 stores it as
    // 0x2E, 0xB4 at bytes 8 and 9.
    Put16(identity, 8, (23u << 9) | (5u << 5) | 20u);  // 2023/5/20
    identity[10] = 1;                                 // V0102
    identity[11] = 2;
    return identity;
}

std::array<std::uint8_t, 3> FactoryVersion(int family)
{
    switch (family) {
    case 850: return {0x01, 0x13, 0x05};
    case 851: return {0x02, 0x13, 0x01};
    case 855: return {0x01, 0x13, 0x07};
    case 760: return {0x01, 0x13, 0x02};
    // Any family not listed here, 438 among them, gets three zero version bytes unless SetVersion
    // changes them.
    default: return {0x00, 0x00, 0x00};
    }
}

Report Answer(const Report& request, bool accepted)
{
    Report answer{};
    answer[1] = accepted ? 1 : 0;
    // Echoes the request's count byte, so the caller can match the answer to its request.
    answer[4] = request[4];
    return answer;
}

std::uint16_t AddressOf(const Report& request)
{
    return static_cast<std::uint16_t>(request[2] << 8 | request[3]);
}

std::size_t CountOf(const Report& request)
{
    // Clamped so that data starting at byte 5 never runs past the report's end.
    return std::min<std::size_t>(request[4], kReportSize - 5);
}

}  // namespace

bool SimulatedServo::IsKnownFamily(int family)
{
    return std::find(kFamilies.begin(), kFamilies.end(), family) != kFamilies.end();
}

SimulatedServo::SimulatedServo(int family) : family_(family)
{
    // The family is checked before anything else is built, so an unknown family never produces a
    // half-initialised object.
    if (!IsKnownFamily(family))
        throw std::invalid_argument("No servo family " + std::to_string(family));
    version_ = FactoryVersion(family_);
    RestoreFactory();
    if (family_ == 438)
        identity_ = FactoryIdentity438();
    // Each handler captures this, so it always acts on the object it was built in.
    handlers_[kProbeBank] = [this](const Report& request) { return Probe(request); };
    handlers_[kReadBank] = [this](const Report& request) { return ReadMemory(request); };
    handlers_[kWriteBank] = [this](const Report& request) { return WriteMemory(request); };
    handlers_[kRestoreBank] = [this](const Report& request) { return Restore(request); };
}

std::vector<std::uint8_t> SimulatedServo::FactoryBlock(int family)
{
    switch (family) {
    case 850: return Factory850("DS850");
    case 760: return Factory850("DS760");
    case 855: return Factory855();
    case 851: return Factory851();
    case 438: return Factory438();
    default: return {};
    }
}

void SimulatedServo::RestoreFactory()
{
    block_ = FactoryBlock(family_);
}

std::optional<Report> SimulatedServo::Handle(const Report& request)
{
    const auto handler = handlers_.find(request[1]);
    if (handler == handlers_.end())
        return std::nullopt;
    return handler->second(request);
}

// 438 answers only the long probe, the others only the short one (which is also the identity
// record the Read command asks for).
Report SimulatedServo::Probe(const Report& request) const
{
    // Only the family's own probe count at address 0 is acknowledged. A 438 therefore refuses
    // count 4, and every other family refuses count 254.
    const std::uint8_t spoken = family_ == 438 ? kLongProbeCount : kShortProbeCount;
    if (request[4] != spoken || AddressOf(request) != 0)
        return Answer(request, false);
    Report answer = Answer(request, true);
    answer[5] = FamilyByte(family_);
    std::copy(version_.begin(), version_.end(), answer.begin() + 6);
    return answer;
}

Report SimulatedServo::ReadMemory(const Report& request) const
{
    const std::uint16_t address = AddressOf(request);
    const std::size_t count = CountOf(request);
    if (family_ == 438) {
        // Only exact region start addresses are served. Any other address, even one inside a
        // region, is refused.
        const std::vector<std::uint8_t>* region = address == kBlock438Address      ? &block_
                                                  : address == kIdentity438Address ? &identity_
                                                                                   : nullptr;
        if (region == nullptr)
            return Answer(request, false);
        Report answer = Answer(request, true);
        // When more bytes are asked for than the region holds, the answer's remaining bytes stay
        // zero.
        std::copy_n(region->begin(), std::min(count, region->size()), answer.begin() + 5);
        return answer;
    }
    Report answer = Answer(request, true);
    for (std::size_t i = 0; i < count; ++i) {
        // The address wraps at 16 bits, and bytes beyond the block read as 0. For example, address
        // 90 with count 10 on a 95-byte block returns bytes 90 to 94 followed by five zeros.
        const std::size_t at = static_cast<std::uint16_t>(address + i);
        answer[5 + i] = at < block_.size() ? block_[at] : 0;
    }
    return answer;
}

Report SimulatedServo::WriteMemory(const Report& request)
{
    const std::uint16_t address = AddressOf(request);
    const std::size_t count = CountOf(request);
    const auto data = request.begin() + 5;
    if (family_ == 438) {
        // The frame must be at its address, have its fixed length and start with its start byte.
        // data[22] must then equal the low byte of the sum of data[1] to data[21].
        if (address != kWriteFrame438Address || count != kWriteFrame438Size || data[0] != kWriteFrame438Start)
            return Answer(request, false);
        const auto sum = static_cast<std::uint8_t>(std::accumulate(data + 1, data + 22, 0u));
        if (sum != data[22])
            return Answer(request, false);
        // Only block bytes 0 to 20 are replaced; byte 21 keeps its value.
        std::copy(data + 1, data + 22, block_.begin());
        MemoryChanged();
        return Answer(request, true);
    }
    // For example, on a 95-byte block, address 90 with count 5 ends exactly at 95 and is stored,
    // while count 6 is refused.
    if (address + count > block_.size())
        return Answer(request, false);
    std::copy_n(data, count, block_.begin() + address);
    MemoryChanged();
    return Answer(request, true);
}

Report SimulatedServo::Restore(const Report& request)
{
    // A refusal leaves data byte 5 at 0 and does not call the listener.
    if (restoreRefused_)
        return Answer(request, false);
    RestoreFactory();
    MemoryChanged();
    Report answer = Answer(request, true);
    answer[5] = kRestored;
    return answer;
}

void SimulatedServo::MemoryChanged() const
{
    if (memoryListener_)
        memoryListener_();
}

std::vector<std::uint8_t> SimulatedServo::MemoryImage() const
{
    // The block comes first and the identity block second; LoadMemoryImage splits the image in the
    // same order.
    std::vector<std::uint8_t> image = block_;
    image.insert(image.end(), identity_.begin(), identity_.end());
    return image;
}

bool SimulatedServo::LoadMemoryImage(const std::vector<std::uint8_t>& image)
{
    // The exact-size check keeps both vectors at their sizes, so the split below cannot overrun.
    // Loading an image does not call the memory listener.
    if (image.size() != MemoryImageSize())
        return false;
    std::copy_n(image.begin(), block_.size(), block_.begin());
    std::copy(image.begin() + static_cast<std::ptrdiff_t>(block_.size()), image.end(), identity_.begin());
    return true;
}

bool SimulatedServo::LoadMemoryFile(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "Cannot open " + path;
        return false;
    }
    // One byte more than needed tells a longer file from a fitting one.
    std::vector<std::uint8_t> image(MemoryImageSize() + 1);
    file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Shrinks to the bytes actually read, so both a short file and a file of more than
    // MemoryImageSize bytes fail the size check.
    image.resize(static_cast<std::size_t>(file.gcount()));
    if (!LoadMemoryImage(image)) {
        error = path + " does not hold a memory image of family " + std::to_string(family_) + " ("
            + std::to_string(MemoryImageSize()) + " bytes)";
        return false;
    }
    return true;
}

bool SimulatedServo::SaveMemoryFile(const std::string& path, std::string& error) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const auto image = MemoryImage();
    // If the file cannot be opened, nothing is written. A failed write also leaves the stream
    // false and reports the same error.
    if (file)
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!file) {
        error = "Cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace servoprog::link
