#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ShellState.h"
#include "link/FamilyTable.h"
#include "params/Controls.h"

namespace servoprog::params {

// The family identity table lives with the link, which identifies servos by it; the editor, the
// codecs and the commands use it through these names.
using link::FamilyInfo;
using link::FindFamily;
using link::kFamilies;
using link::kFamily438;
using link::kFamily760;
using link::kFamily850;
using link::kFamily851;
using link::kFamily855;
using link::kIdentityAddress438;
using link::kIdentityLength438;
using link::kParamReadBank;
using link::kParamWriteBank;
using link::kVersion19;

inline constexpr std::size_t kParamBlockSize = 95;

// The staging block shared by Write, Open, Save and the raw dump loader. Blocks of families 851
// and 438 occupy its first 43 and 22 bytes; bytes 93 and 94 carry the family-851 file marker.
struct ParamBlock {
    std::array<std::uint8_t, kParamBlockSize> bytes{};
};

// How a block field is stored. Multi-byte fields are big-endian unless marked little-endian.
enum class Encoding {
    PulseTicks,     // 16-bit, 8/49 us per tick
    PowerFraction,  // v/255 of full power
    TimeUnits,      // n x the family's time unit
    Raw,            // the number itself
    NeutralOffset,  // offset plus the family's bias, modulo 256
    SignedLittleEndian,
    SensitivityNibble,     // high nibble = level + 1
    SensitivityThreshold,  // one threshold value per level
    LevelByte,             // soft start level, 0xFF is level 11
    Flags,
    Name,
    DateByte,
};

struct Field {
    constexpr Field(std::string_view name, std::uint16_t offset, std::uint8_t size, Encoding encoding,
                    std::optional<ControlId> control = std::nullopt, std::string_view note = {})
        : name(name), offset(offset), size(size), encoding(encoding), control(control), note(note)
    {
    }

    std::string_view name;
    std::uint16_t offset;
    std::uint8_t size;
    Encoding encoding;
    std::optional<ControlId> control;  // the editor control that shows it, if any
    std::string_view note;
};

// Field descriptions of each block, named once: the decoders and encoders read and write through
// these, so each byte has exactly one home.
namespace layout850 {
inline constexpr Field PulseMax{"PulseMax", 0, 2, Encoding::PulseTicks};
inline constexpr Field PulseMin{"PulseMin", 2, 2, Encoding::PulseTicks};
inline constexpr Field Angle{"Angle", 4, 1, Encoding::Raw, ControlId::rztrAngle};
inline constexpr Field Angle2{"Angle2", 5, 1, Encoding::Raw, std::nullopt, "written equal to Angle"};
inline constexpr Field Neutral{"Neutral", 6, 1, Encoding::NeutralOffset, ControlId::rztrNeutral, "offset + 128"};
inline constexpr Field SoftStart{"SoftStart", 7, 1, Encoding::LevelByte, ControlId::cbbsoftstart};
inline constexpr Field Sensitivity{"Sensitivity", 12, 1, Encoding::SensitivityNibble, ControlId::rztrSensi};
inline constexpr Field ModeFlags{"ModeFlags", 37, 1, Encoding::Flags};
inline constexpr Field SetSelect{"SetSelect", 38, 1, Encoding::Flags, std::nullopt, "bit 6 shows set 1; never written"};
inline constexpr Field MfgDay{"MfgDay", 48, 1, Encoding::DateByte};
inline constexpr Field MfgMonth{"MfgMonth", 49, 1, Encoding::DateByte};
inline constexpr Field MfgYear{"MfgYear", 50, 1, Encoding::DateByte};
inline constexpr Field NameBytes{"NameBytes", 64, 8, Encoding::Name};

// One of the four parameter sets: SysAmp and Damping 16-bit, PwmPower and MinPower one byte.
struct ParamSet {
    Field sysAmp, damping, pwmPower, minPower;
};
inline constexpr std::array<ParamSet, 4> kSets{{
    {{"SysAmp0", 8, 2, Encoding::Raw, ControlId::tb_samp}, {"Damping0", 10, 2, Encoding::Raw, ControlId::rztrDamping},
     {"PwmPower0", 18, 1, Encoding::PowerFraction, ControlId::rztrPWM}, {"MinPower0", 20, 1, Encoding::Raw, ControlId::tb_min, "tb_min + 8"}},
    {{"SysAmp1", 25, 2, Encoding::Raw, ControlId::tb_samp}, {"Damping1", 39, 2, Encoding::Raw, ControlId::rztrDamping},
     {"PwmPower1", 19, 1, Encoding::PowerFraction, ControlId::rztrPWM}, {"MinPower1", 21, 1, Encoding::Raw, ControlId::tb_min}},
    {{"SysAmp2", 27, 2, Encoding::Raw, ControlId::tb_samp}, {"Damping2", 41, 2, Encoding::Raw, ControlId::rztrDamping},
     {"PwmPower2", 17, 1, Encoding::PowerFraction, ControlId::rztrPWM}, {"MinPower2", 22, 1, Encoding::Raw, ControlId::tb_min, "tb_min - 4, at least 1"}},
    {{"SysAmp3", 29, 2, Encoding::Raw, ControlId::tb_samp}, {"Damping3", 43, 2, Encoding::Raw, ControlId::rztrDamping},
     {"PwmPower3", 15, 1, Encoding::PowerFraction, ControlId::rztrPWM, "rztrPWM - 20"}, {"MinPower3", 23, 1, Encoding::Raw, ControlId::tb_min, "tb_min - 8, at least 1"}},
}};

// One overload protection level: its power and time bytes.
struct OverloadLevel {
    Field power, time;
};
inline constexpr std::array<OverloadLevel, 3> kLevels{{
    {{"OlPwm1", 53, 1, Encoding::PowerFraction, ControlId::edtL1PWM}, {"OlTime1", 54, 1, Encoding::TimeUnits, ControlId::edtL1Time}},
    {{"OlPwm2", 55, 1, Encoding::PowerFraction, ControlId::edtL2PWM}, {"OlTime2", 56, 1, Encoding::TimeUnits, ControlId::edtL2Time}},
    {{"OlPwm3", 57, 1, Encoding::PowerFraction, ControlId::edtL3PWM}, {"OlTime3", 58, 1, Encoding::TimeUnits, ControlId::edtL3Time}},
}};

inline constexpr std::uint8_t kFlagReverseCompanion = 0x01;
inline constexpr std::uint8_t kFlagReverse = 0x02;
inline constexpr std::uint8_t kFlagSsr = 0x04;
inline constexpr std::uint8_t kFlagNarrowBand = 0x08;
inline constexpr std::uint8_t kFlagEncoded = 0x10;
inline constexpr std::uint8_t kFlagLostNeutral = 0x20;
inline constexpr std::uint8_t kFlagLostProtect = 0x40;
inline constexpr std::uint8_t kFlagOverload = 0x80;
inline constexpr std::uint8_t kSetSelectSet1 = 0x40;

inline constexpr int kNeutralBias = 128;
inline constexpr double kTimeUnit = 0.102;
// 1/0.102 as a double.
inline constexpr double kTimeFactor = 9.80392156862745161;

// Input pulse limits in ticks of 8/49 us.
inline constexpr std::uint16_t kPulseMaxStandard = 15312, kPulseMinStandard = 3062;
inline constexpr std::uint16_t kPulseMaxNarrow = 6431, kPulseMinNarrow = 2756;
inline constexpr std::uint16_t kPulseMaxSsr = 2878, kPulseMinSsr = 796;
}  // namespace layout850

namespace layout855 {
inline constexpr Field PwmPower{"PwmPower", 18, 1, Encoding::PowerFraction, ControlId::rztr3};
inline constexpr Field ModeFlags{"ModeFlags", 37, 1, Encoding::Flags, ControlId::ck1, "bits 1 and 0 only"};
inline constexpr Field ProPTL{"ProPTL", 54, 1, Encoding::Raw, ControlId::rztr2, "x 0.1 s"};
inline constexpr Field NameBytes{"NameBytes", 64, 8, Encoding::Name};
}  // namespace layout855

namespace layout851 {
inline constexpr Field SysAmp{"SysAmp", 0, 1, Encoding::Raw, ControlId::tb_samp};
inline constexpr Field Damping{"Damping", 1, 1, Encoding::Raw, ControlId::rztrDamping};
inline constexpr Field Sensitivity{"Sensitivity", 2, 1, Encoding::SensitivityThreshold, ControlId::rztrSensi};
inline constexpr Field PwmPower{"PwmPower", 6, 1, Encoding::PowerFraction, ControlId::rztrPWM};
inline constexpr Field MinPower{"MinPower", 7, 1, Encoding::Raw, ControlId::tb_min};
inline constexpr Field Angle2{"Angle2", 8, 1, Encoding::Raw, std::nullopt, "written equal to Angle"};
inline constexpr Field Angle{"Angle", 9, 1, Encoding::Raw, ControlId::rztrAngle};
inline constexpr Field SoftStart{"SoftStart", 10, 1, Encoding::LevelByte, ControlId::cbbsoftstart};
inline constexpr Field ModeFlags{"ModeFlags", 20, 1, Encoding::Flags};
inline constexpr Field Neutral{"Neutral", 22, 2, Encoding::SignedLittleEndian, ControlId::rztrNeutral};
inline constexpr Field MfgDay{"MfgDay", 31, 1, Encoding::DateByte};
inline constexpr Field MfgMonth{"MfgMonth", 32, 1, Encoding::DateByte};
inline constexpr Field MfgYear{"MfgYear", 33, 1, Encoding::DateByte};
inline constexpr Field NameBytes{"NameBytes", 34, 8, Encoding::Name};

// Levels 1 to 3: power bytes 12 to 14, then time bytes 15 to 17.
inline constexpr std::array<layout850::OverloadLevel, 3> kLevels{{
    {{"OlPwm1", 12, 1, Encoding::PowerFraction, ControlId::edtL1PWM}, {"OlTime1", 15, 1, Encoding::TimeUnits, ControlId::edtL1Time}},
    {{"OlPwm2", 13, 1, Encoding::PowerFraction, ControlId::edtL2PWM}, {"OlTime2", 16, 1, Encoding::TimeUnits, ControlId::edtL2Time}},
    {{"OlPwm3", 14, 1, Encoding::PowerFraction, ControlId::edtL3PWM}, {"OlTime3", 17, 1, Encoding::TimeUnits, ControlId::edtL3Time}},
}};

inline constexpr std::uint8_t kFlagReverse = 0x01;
inline constexpr std::uint8_t kFlagLostNeutral = 0x08;
inline constexpr std::uint8_t kFlagNarrowBand = 0x10;
inline constexpr std::uint8_t kFlagLostProtect = 0x40;
inline constexpr std::uint8_t kFlagSsr = 0x80;

inline constexpr std::array<std::uint8_t, 4> kSensitivityThresholds{25, 50, 100, 150};
inline constexpr double kTimeUnit = 0.077;
// 1/0.077 as a double.
inline constexpr double kTimeFactor = 12.9870129870129872;
}  // namespace layout851

namespace layout438 {
inline constexpr Field SysAmp{"SysAmp", 0, 1, Encoding::Raw, ControlId::tb_samp};
inline constexpr Field Damping{"Damping", 1, 1, Encoding::Raw, ControlId::rztrDamping};
inline constexpr Field Sensitivity{"Sensitivity", 2, 1, Encoding::SensitivityThreshold, ControlId::rztrSensi};
inline constexpr Field Neutral{"Neutral", 4, 1, Encoding::NeutralOffset, ControlId::rztrNeutral, "offset + 240"};
inline constexpr Field Neutral2{"Neutral2", 5, 1, Encoding::NeutralOffset, std::nullopt, "offset + 47; written, never read"};
inline constexpr Field PwmPower{"PwmPower", 6, 1, Encoding::PowerFraction, ControlId::rztrPWM};
inline constexpr Field MinPower{"MinPower", 7, 1, Encoding::Raw, ControlId::tb_min};
inline constexpr Field Angle2{"Angle2", 8, 1, Encoding::Raw, std::nullopt, "written equal to Angle"};
inline constexpr Field Angle{"Angle", 9, 1, Encoding::Raw, ControlId::rztrAngle};
inline constexpr Field SoftStart{"SoftStart", 10, 1, Encoding::LevelByte, ControlId::cbbsoftstart};
inline constexpr Field ModeFlags{"ModeFlags", 20, 1, Encoding::Flags};

// Levels 1 to 3: power and time bytes interleaved from byte 12.
inline constexpr std::array<layout850::OverloadLevel, 3> kLevels{{
    {{"OlPwm1", 12, 1, Encoding::PowerFraction, ControlId::edtL1PWM}, {"OlTime1", 13, 1, Encoding::TimeUnits, ControlId::edtL1Time}},
    {{"OlPwm2", 14, 1, Encoding::PowerFraction, ControlId::edtL2PWM}, {"OlTime2", 15, 1, Encoding::TimeUnits, ControlId::edtL2Time}},
    {{"OlPwm3", 16, 1, Encoding::PowerFraction, ControlId::edtL3PWM}, {"OlTime3", 17, 1, Encoding::TimeUnits, ControlId::edtL3Time}},
}};

inline constexpr std::uint8_t kFlagReverse = 0x01;
inline constexpr std::uint8_t kFlagNarrowBand = 0x10;
inline constexpr std::uint8_t kFlagLostKeep = 0x20;

inline constexpr int kNeutralBias = 240;
inline constexpr int kNeutral2Bias = 47;
inline constexpr std::array<std::uint8_t, 4> kSensitivityThresholds{14, 28, 52, 78};

// The 23-byte write frame: 0xA9, block bytes 0 to 20, their sum modulo 256.
inline constexpr std::uint8_t kFrameHead = 0xA9;
inline constexpr std::size_t kFrameParamBytes = 21;
inline constexpr std::size_t kFrameLength = 23;
}  // namespace layout438

// Reads a field as an unsigned number in its byte order (little-endian only for SignedLittleEndian).
unsigned ReadField(const std::uint8_t* block, const Field& field);
// Stores the low bits of value that fit the field, in its byte order.
void WriteField(std::uint8_t* block, const Field& field, long long value);

// Turns the first 21 bytes of the block into the family-438 write frame in place (23 bytes).
void BuildWriteFrame438(std::span<std::uint8_t, layout438::kFrameLength> block);

}  // namespace servoprog::params
