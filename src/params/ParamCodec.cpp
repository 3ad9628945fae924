/*
 * Moves a family's parameter block to and from the editor model. ShowParams checks the family and
 * the block length, then a per-family decoder sets control ranges, read-only and enabled states,
 * list items and the shell's page and buttons, and then places the decoded values. CollectParams
 * makes the same checks and encodes the editor's values back into the block in place. It writes
 * only the fields the editor governs, so names, dates, SetSelect and, in standard mode, the 850
 * pulse limits keep whatever the block held.
 */
#include "params/ParamCodec.h"

#include <algorithm>
#include <cstdint>

#include "params/Conversions.h"
#include "params/Families.h"

namespace servoprog::params {

namespace {

using C = ControlId;

// PWM track bar minimum for families 850 and 438; family 851 uses 25 instead.
constexpr int kStandardPwmMinimum = 100;

// The two range helpers differ only in whether the minimum or the maximum is set first.
void SetRangeMinFirst(EditorModel& editor, ControlId id, int minimum, int maximum)
{
    editor.SetMinimum(id, minimum);
    editor.SetMaximum(id, maximum);
}

void SetRangeMaxFirst(EditorModel& editor, ControlId id, int minimum, int maximum)
{
    editor.SetMaximum(id, maximum);
    editor.SetMinimum(id, minimum);
}

// Every overload time edit shares one maximum in seconds, set per family: 10.5 for 850, 18 for 851
// and 19.6 for 438.
void SetTimeMaximum(EditorModel& editor, double maximum)
{
    for (const auto& level : kOverloadEdits)
        editor.SetMaxValue(level.time, maximum);
}

void EnableOverloadEdits(EditorModel& editor, bool enabled)
{
    for (const auto& level : kOverloadEdits) {
        editor.SetEnabled(level.power, enabled);
        editor.SetEnabled(level.time, enabled);
    }
}

// Adds or removes only the third item, and only from counts of 2 and 3, so repeated decodes never
// add it twice.
void ShowLostThirdItem(EditorModel& editor, bool shown)
{
    const auto count = editor.Items(C::cbbLostPPM).size();
    if (shown && count == 2)
        editor.AddItem(C::cbbLostPPM, "Go Neutral Position");
    else if (!shown && count == 3)
        editor.DeleteItem(C::cbbLostPPM, 2);
}

// A clear protection bit gives 0 even when the neutral bit is set. Protection alone gives 1, and
// both bits give 2.
int LostIndex(std::uint8_t flags, std::uint8_t protect, std::uint8_t neutral)
{
    if (!(flags & protect))
        return 0;
    return (flags & neutral) ? 2 : 1;
}

// Threshold sensitivity of families 851 and 438: the first level whose threshold is not exceeded.
int SensitivityFromThreshold(std::uint8_t value, const std::array<std::uint8_t, 4>& thresholds)
{
    // Only thresholds 0 to 2 are tested. With 851's {25, 50, 100, 150}, the value 60 passes 25 and
    // 50 and stops at 100, giving level 2; any value above 100 is level 3.
    for (int level = 0; level < 3; ++level) {
        if (value <= thresholds[static_cast<std::size_t>(level)])
            return level;
    }
    return 3;
}

std::uint8_t ThresholdFromSensitivity(int position, const std::array<std::uint8_t, 4>& thresholds)
{
    // Positions outside 0 to 2, negative ones included, take the last threshold. Level 3 therefore
    // writes 150 for 851 and 78 for 438, and both decode back to 3.
    return position >= 0 && position <= 2 ? thresholds[static_cast<std::size_t>(position)] : thresholds[3];
}

void SetFlag(std::uint8_t& flags, std::uint8_t mask, bool on)
{
    flags = static_cast<std::uint8_t>(on ? (flags | mask) : (flags & ~mask));
}

// Release clears both bits, Keep Position sets only the protection bit, Go Neutral Position both;
// with nothing selected the bits stay.
void ApplyLostSignal(std::uint8_t& flags, int index, std::uint8_t protect, std::uint8_t neutral)
{
    const auto both = static_cast<std::uint8_t>(protect | neutral);
    switch (index) {
    case 0: SetFlag(flags, both, false); break;
    case 1:
        SetFlag(flags, neutral, false);
        SetFlag(flags, protect, true);
        break;
    case 2: SetFlag(flags, both, true); break;
    default: break;
    }
}

// Bit 1 follows the box; bit 0 is inverted each time bit 1 changes.
void ApplyReverse(std::uint8_t& flags, bool checked)
{
    const bool set = (flags & layout850::kFlagReverse) != 0;
    // Example: flags 0x00, when checked, become 0x03, and unchecked again return to 0x00. Flags
    // 0x01, when checked, become 0x02, since the XOR flips both bits from whatever they held.
    if (set != checked)
        flags ^= layout850::kFlagReverse | layout850::kFlagReverseCompanion;
}

void CollectLevel(const EditorModel& editor, std::uint8_t* block, const layout850::OverloadLevel& level, double timeFactor)
{
    // Each level's two edits must have a control, as every level in the layouts does. The time
    // uses the caller's factor, which is why 438 passes 851's.
    WriteField(block, level.power, PowerByteFromPercent(editor.Value(*level.power.control)));
    WriteField(block, level.time, TimeUnitsFromSeconds(editor.Value(*level.time.control), timeFactor));
}

// Truncates toward zero, so 12.9 gives 12.
int Whole(double tuningValue) { return static_cast<int>(tuningValue); }

}  // namespace

void ShowParams850(EditorModel& editor, ShellState& shell, const std::uint8_t* block)
{
    using namespace layout850;
    shell.MovePictures(EditorPage::Standard);
    SetRangeMaxFirst(editor, C::rztrDamping, 50, 600);
    // The family's own neutral and PWM ranges, whatever another family's decode left behind, so a
    // block always shows (and writes back) the same way.
    SetRangeMaxFirst(editor, C::rztrNeutral, -127, 127);
    // ckSSR is cleared here so that a narrow-band block, whose branch below leaves it alone, never
    // shows an SSR check left from an earlier decode.
    editor.SetChecked(C::ckSSR, false);
    editor.SetReadOnly(C::ckOLpro, false);
    ShowLostThirdItem(editor, true);
    shell.SetDefaultEnabled(false);
    shell.SetUpfEnabled(true);
    SetTimeMaximum(editor, 10.5);
    SetRangeMinFirst(editor, C::rztrAngle, 1, 255);
    editor.SetMinimum(C::rztrPWM, kStandardPwmMinimum);
    editor.SetReadOnly(C::ckSoftStart, true);
    editor.SetChecked(C::ckSoftStart, true);
    editor.SetItemIndex(C::cbbsoftstart, LevelIndexFromByte(block[SoftStart.offset]));

    const std::uint8_t flags = block[ModeFlags.offset];
    // Narrow band wins over SSR when both bits are set. The PPM range track only changes for
    // standard blocks.
    if (flags & kFlagNarrowBand) {
        editor.SetChecked(C::ckNB, true);
    } else if (flags & kFlagSsr) {
        editor.SetChecked(C::ckNB, false);
        editor.SetChecked(C::ckSSR, true);
    } else {
        editor.SetChecked(C::ckSSR, false);
        editor.SetChecked(C::ckNB, false);
        // x = PulseMax x 8/49 us against 2450 and 2005 us; in whole ticks, as no tick value lies
        // within rounding distance of either bound.
        const unsigned pulseMax = ReadField(block, PulseMax);
        // Example: standard PulseMax 15312 x 8 = 122496 exceeds 2450 x 49 = 120050, giving
        // position 0. 12600 ticks give 100800, which is under 120050 but above 98245, giving
        // position 1.
        editor.SetPosition(C::rztrPPM, pulseMax * 8 > 2450u * 49 ? 0 : pulseMax * 8 > 2005u * 49 ? 1 : 2);
    }
    editor.SetChecked(C::ckInv, (flags & kFlagReverse) != 0);

    // With protection off, the level edits are disabled but keep their earlier values, and Collect
    // leaves those bytes unwritten too.
    if (flags & kFlagOverload) {
        editor.SetChecked(C::ckOLpro, true);
        EnableOverloadEdits(editor, true);
        for (const auto& level : kLevels)
            editor.SetValue(*level.power.control, PercentFromPowerByte(block[level.power.offset]));
        for (const auto& level : kLevels)
            editor.SetValue(*level.time.control, SecondsFromTimeUnits(block[level.time.offset], kTimeUnit));
    } else {
        editor.SetChecked(C::ckOLpro, false);
        EnableOverloadEdits(editor, false);
    }
    editor.SetItemIndex(C::cbbLostPPM, LostIndex(flags, kFlagLostProtect, kFlagLostNeutral));

    editor.SetPosition(C::rztrAngle, block[Angle.offset]);
    // Byte 100 shows -28. Collect adds 128 back, so -127..127 maps to bytes 1..255.
    editor.SetPosition(C::rztrNeutral, block[Neutral.offset] - kNeutralBias);
    const int nibble = block[Sensitivity.offset] >> 4;
    // Nibbles 0 and 1 both show 0. Collect writes (position + 1) x 16, so position 2 writes 48,
    // which is nibble 3.
    editor.SetPosition(C::rztrSensi, nibble <= 1 ? 0 : nibble - 1);

    // SetSelect bit 6 picks set 1 for PWM and damping, otherwise set 0; Collect gives both sets
    // the same values.
    const ParamSet& shown = kSets[(block[SetSelect.offset] & kSetSelectSet1) ? 1 : 0];
    editor.SetPosition(C::rztrPWM, block[shown.pwmPower.offset]);
    editor.SetPosition(C::rztrDamping, static_cast<int>(ReadField(block, shown.damping)));
    // MinPower and SysAmp always come from set 1, whose MinPower Collect writes without an offset.
    editor.SetValue(C::tb_min, block[kSets[1].minPower.offset]);
    editor.SetValue(C::tb_samp, ReadField(block, kSets[1].sysAmp));
    editor.rztrAngleChange();
}

void ShowParams851(EditorModel& editor, ShellState& shell, const std::uint8_t* block)
{
    using namespace layout851;
    shell.MovePictures(EditorPage::Standard);
    SetRangeMaxFirst(editor, C::rztrNeutral, -25, 25);
    SetRangeMaxFirst(editor, C::rztrDamping, 1, 255);
    editor.SetReadOnly(C::ckOLpro, true);
    shell.SetDefaultEnabled(false);
    shell.SetUpfEnabled(true);
    SetTimeMaximum(editor, 18);
    SetRangeMinFirst(editor, C::rztrAngle, 10, 255);
    editor.SetMinimum(C::rztrPWM, 25);
    ShowLostThirdItem(editor, true);
    editor.SetChecked(C::ckSoftStart, true);
    editor.SetReadOnly(C::ckSoftStart, true);
    editor.SetItemIndex(C::cbbsoftstart, LevelIndexFromByte(block[SoftStart.offset]));

    const std::uint8_t flags = block[ModeFlags.offset];
    if (flags & kFlagNarrowBand) {
        editor.SetChecked(C::ckSSR, false);
        editor.SetChecked(C::ckNB, true);
    } else if (flags & kFlagSsr) {
        editor.SetChecked(C::ckNB, false);
        editor.SetChecked(C::ckSSR, true);
    } else {
        editor.SetChecked(C::ckSSR, false);
        editor.SetChecked(C::ckNB, false);
    }
    editor.SetChecked(C::ckInv, (flags & kFlagReverse) != 0);

    // Family 851 always has overload protection: the box is checked and read-only, and all three
    // levels are enabled and filled.
    editor.SetChecked(C::ckOLpro, true);
    EnableOverloadEdits(editor, true);
    for (const auto& level : kLevels)
        editor.SetValue(*level.power.control, PercentFromPowerByte(block[level.power.offset]));
    for (const auto& level : kLevels)
        editor.SetValue(*level.time.control, SecondsFromTimeUnits(block[level.time.offset], kTimeUnit));
    editor.SetItemIndex(C::cbbLostPPM, LostIndex(flags, kFlagLostProtect, kFlagLostNeutral));

    editor.SetPosition(C::rztrAngle, block[Angle.offset]);
    // The 16-bit little-endian neutral is reinterpreted as signed: bytes F6 FF read as 0xFFF6 and
    // show as -10.
    editor.SetPosition(C::rztrNeutral, static_cast<std::int16_t>(ReadField(block, Neutral)));
    editor.SetPosition(C::rztrSensi, SensitivityFromThreshold(block[Sensitivity.offset], kSensitivityThresholds));
    editor.SetPosition(C::rztrPWM, block[PwmPower.offset]);
    editor.SetPosition(C::rztrDamping, block[Damping.offset]);
    editor.SetValue(C::tb_min, block[MinPower.offset]);
    editor.SetValue(C::tb_samp, block[SysAmp.offset]);
    editor.rztrAngleChange();
}

void ShowParams438(EditorModel& editor, ShellState& shell, const std::uint8_t* block)
{
    using namespace layout438;
    shell.MovePictures(EditorPage::Standard);
    shell.SetUpfEnabled(false);
    SetRangeMaxFirst(editor, C::rztrNeutral, -14, 14);
    SetRangeMaxFirst(editor, C::rztrDamping, 5, 100);
    editor.SetChecked(C::ckOLpro, true);
    editor.SetReadOnly(C::ckOLpro, true);
    editor.SetChecked(C::ckSoftStart, true);
    editor.SetReadOnly(C::ckSoftStart, true);
    ShowLostThirdItem(editor, false);
    SetTimeMaximum(editor, 19.6);
    SetRangeMinFirst(editor, C::rztrAngle, 130, 255);
    editor.SetMinimum(C::rztrPWM, kStandardPwmMinimum);

    // With bias 240, offsets -14..14 are bytes 226..254, so byte 250 shows 10.
    editor.SetPosition(C::rztrNeutral, block[Neutral.offset] - kNeutralBias);
    editor.SetPosition(C::rztrAngle, block[Angle.offset]);
    editor.SetPosition(C::rztrDamping, block[Damping.offset]);
    editor.SetPosition(C::rztrPWM, block[PwmPower.offset]);
    editor.SetPosition(C::rztrSensi, SensitivityFromThreshold(block[Sensitivity.offset], kSensitivityThresholds));
    editor.SetItemIndex(C::cbbsoftstart, LevelIndexFromByte(block[SoftStart.offset]));

    const std::uint8_t flags = block[ModeFlags.offset];
    editor.SetChecked(C::ckInv, (flags & kFlagReverse) != 0);
    editor.SetChecked(C::ckNB, (flags & kFlagNarrowBand) != 0);
    // Family 438's list has only two items, decoded from a single bit rather than from the protect
    // and neutral pair.
    editor.SetItemIndex(C::cbbLostPPM, (flags & kFlagLostKeep) ? 1 : 0);

    editor.SetChecked(C::ckOLpro, true);
    for (const auto& level : kLevels) {
        editor.SetValue(*level.power.control, PercentFromPowerByte(block[level.power.offset]));
        editor.SetEnabled(*level.power.control, true);
        // Family 438 has no time unit of its own and uses 851's, matching CollectParams438.
        editor.SetValue(*level.time.control, SecondsFromTimeUnits(block[level.time.offset], layout851::kTimeUnit));
        editor.SetEnabled(*level.time.control, true);
    }
    editor.SetValue(C::tb_min, block[MinPower.offset]);
    editor.SetValue(C::tb_samp, block[SysAmp.offset]);
}

void ShowParams855(EditorModel& editor, ShellState& shell, const std::uint8_t* block)
{
    using namespace layout855;
    shell.MovePictures(EditorPage::Reduced);
    shell.SetDefaultEnabled(false);
    // Family 855 decodes only ck1, rztr3 and rztr2; ck1 reads bit 1 (0x02) of ModeFlags.
    editor.SetChecked(C::ck1, (block[ModeFlags.offset] & layout850::kFlagReverse) != 0);
    editor.SetPosition(C::rztr3, block[PwmPower.offset]);
    editor.SetPosition(C::rztr2, block[ProPTL.offset]);
}

void CollectParams850(const EditorModel& editor, std::uint8_t* block)
{
    using namespace layout850;
    std::uint8_t& flags = block[ModeFlags.offset];
    // The encoded bit is set on every write and never cleared here.
    flags |= kFlagEncoded;
    WriteField(block, SoftStart, LevelByteFromIndex(editor.ItemIndex(C::cbbsoftstart)));

    // Narrow band takes priority over SSR when both boxes are checked, and each mode writes its
    // own fixed pulse limits.
    if (editor.Checked(C::ckNB)) {
        SetFlag(flags, kFlagNarrowBand, true);
        SetFlag(flags, kFlagSsr, false);
        WriteField(block, PulseMax, kPulseMaxNarrow);
        WriteField(block, PulseMin, kPulseMinNarrow);
    } else if (editor.Checked(C::ckSSR)) {
        SetFlag(flags, kFlagSsr, true);
        SetFlag(flags, kFlagNarrowBand, false);
        WriteField(block, PulseMax, kPulseMaxSsr);
        WriteField(block, PulseMin, kPulseMinSsr);
    } else {
        SetFlag(flags, kFlagNarrowBand | kFlagSsr, false);
        // Limits left by a narrow band or SSR mode (PulseMin below 490 us) go back to standard;
        // the 900 and 1100 us ranges stay. Whole ticks decide as exactly as 8/49 us would.
        if (ReadField(block, PulseMin) * 8 < 490u * 49) {
            WriteField(block, PulseMax, kPulseMaxStandard);
            WriteField(block, PulseMin, kPulseMinStandard);
        }
    }

    const int angle = editor.Position(C::rztrAngle);
    WriteField(block, Angle, angle);
    WriteField(block, Angle2, angle);
    ApplyReverse(flags, editor.Checked(C::ckInv));

    if (editor.Checked(C::ckOLpro)) {
        SetFlag(flags, kFlagOverload, true);
        for (const auto& level : kLevels)
            CollectLevel(editor, block, level, kTimeFactor);
    } else {
        SetFlag(flags, kFlagOverload, false);
    }

    ApplyLostSignal(flags, editor.ItemIndex(C::cbbLostPPM), kFlagLostProtect, kFlagLostNeutral);

    WriteField(block, Neutral, editor.Position(C::rztrNeutral) + kNeutralBias);
    WriteField(block, Sensitivity, (editor.Position(C::rztrSensi) + 1) * 16);

    const int pwm = editor.Position(C::rztrPWM);
    const double minPower = editor.Value(C::tb_min);
    const int m = Whole(minPower);
    const int damping = editor.Position(C::rztrDamping);
    const int sysAmp = Whole(editor.Value(C::tb_samp));
    // Every set gets the same SysAmp, damping and PWM, except that set 3's PWM is 20 lower.
    // WriteField keeps only the bits that fit each field.
    for (std::size_t s = 0; s < kSets.size(); ++s) {
        const ParamSet& set = kSets[s];
        WriteField(block, set.pwmPower, s == 3 ? pwm - 20 : pwm);
        WriteField(block, set.sysAmp, sysAmp);
        WriteField(block, set.damping, damping);
    }
    // Set 0 runs 8 above the tuning value; it stays at 255 where the sum would overflow the byte.
    WriteField(block, kSets[0].minPower, std::min(m + 8, 255));
    WriteField(block, kSets[1].minPower, m);
    // Example: tb_min 10.0 writes 18, 10, 6 and 2 to sets 0 to 3, and tb_min 3.0 writes 11, 3, 1
    // and 1.
    WriteField(block, kSets[2].minPower, minPower > 4.0 ? m - 4 : 1);
    WriteField(block, kSets[3].minPower, minPower > 8.0 ? m - 8 : 1);
}

void CollectParams851(const EditorModel& editor, std::uint8_t* block)
{
    using namespace layout851;
    // Family 851 writes each field once, straight from its control, with no per-set copies and no
    // pulse limits.
    WriteField(block, SoftStart, LevelByteFromIndex(editor.ItemIndex(C::cbbsoftstart)));
    const int angle = editor.Position(C::rztrAngle);
    WriteField(block, Angle, angle);
    WriteField(block, Angle2, angle);
    // The signed position is stored little-endian in two's complement, so -10 writes F6 FF.
    WriteField(block, Neutral, editor.Position(C::rztrNeutral));
    WriteField(block, Damping, editor.Position(C::rztrDamping));
    WriteField(block, PwmPower, editor.Position(C::rztrPWM));
    WriteField(block, Sensitivity, ThresholdFromSensitivity(editor.Position(C::rztrSensi), kSensitivityThresholds));

    std::uint8_t& flags = block[ModeFlags.offset];
    // Each mode bit follows its own box independently of the others.
    SetFlag(flags, kFlagReverse, editor.Checked(C::ckInv));
    SetFlag(flags, kFlagNarrowBand, editor.Checked(C::ckNB));
    SetFlag(flags, kFlagSsr, editor.Checked(C::ckSSR));
    // The overload levels are always written, as the 851 decoder always enables them.
    for (const auto& level : kLevels)
        CollectLevel(editor, block, level, kTimeFactor);
    ApplyLostSignal(flags, editor.ItemIndex(C::cbbLostPPM), kFlagLostProtect, kFlagLostNeutral);
    WriteField(block, MinPower, Whole(editor.Value(C::tb_min)));
    WriteField(block, SysAmp, Whole(editor.Value(C::tb_samp)));
}

void CollectParams438(const EditorModel& editor, std::uint8_t* block)
{
    using namespace layout438;
    const int angle = editor.Position(C::rztrAngle);
    WriteField(block, Angle, angle);
    WriteField(block, Angle2, angle);
    const int neutral = editor.Position(C::rztrNeutral);
    WriteField(block, Neutral, neutral + kNeutralBias);
    // Neutral2 takes the same offset with bias 47, so -14 writes 33; no decoder here reads it.
    WriteField(block, Neutral2, neutral + kNeutral2Bias);
    WriteField(block, SysAmp, Whole(editor.Value(C::tb_samp)));
    WriteField(block, Damping, editor.Position(C::rztrDamping));
    WriteField(block, PwmPower, editor.Position(C::rztrPWM));
    WriteField(block, MinPower, Whole(editor.Value(C::tb_min)));
    WriteField(block, Sensitivity, ThresholdFromSensitivity(editor.Position(C::rztrSensi), kSensitivityThresholds));
    WriteField(block, SoftStart, LevelByteFromIndex(editor.ItemIndex(C::cbbsoftstart)));

    std::uint8_t& flags = block[ModeFlags.offset];
    SetFlag(flags, kFlagReverse, editor.Checked(C::ckInv));
    SetFlag(flags, kFlagNarrowBand, editor.Checked(C::ckNB));
    // Only Keep Position (index 1) sets the bit; Release and no selection both clear it.
    SetFlag(flags, kFlagLostKeep, editor.ItemIndex(C::cbbLostPPM) == 1);
    // Uses 851's time factor, the same family whose unit the 438 decoder applies.
    for (const auto& level : kLevels)
        CollectLevel(editor, block, level, layout851::kTimeFactor);
}

void CollectParams855(const EditorModel& editor, std::uint8_t* block)
{
    using namespace layout855;
    // Only bits 1 and 0 of ModeFlags change, through the same paired toggle as family 850.
    ApplyReverse(block[ModeFlags.offset], editor.Checked(C::ck1));
    WriteField(block, PwmPower, editor.Position(C::rztr3));
    WriteField(block, ProPTL, editor.Position(C::rztr2));
}

bool ShowParams(int family, EditorModel& editor, ShellState& shell, std::span<const std::uint8_t> block)
{
    // Unknown families, families without an editor and blocks shorter than the family's read
    // length return false before any control or byte changes.
    const FamilyInfo* info = FindFamily(family);
    if (!info || !info->hasEditor || block.size() < info->readLength)
        return false;
    switch (family) {
    case kFamily850: ShowParams850(editor, shell, block.data()); break;
    case kFamily851: ShowParams851(editor, shell, block.data()); break;
    case kFamily855: ShowParams855(editor, shell, block.data()); break;
    case kFamily438: ShowParams438(editor, shell, block.data()); break;
    // A family that has an editor but no decoder here also returns false.
    default: return false;
    }
    return true;
}

bool CollectParams(int family, const EditorModel& editor, std::span<std::uint8_t> block)
{
    const FamilyInfo* info = FindFamily(family);
    // Same checks as ShowParams; on success the block is modified in place.
    if (!info || !info->hasEditor || block.size() < info->readLength)
        return false;
    switch (family) {
    case kFamily850: CollectParams850(editor, block.data()); break;
    case kFamily851: CollectParams851(editor, block.data()); break;
    case kFamily855: CollectParams855(editor, block.data()); break;
    case kFamily438: CollectParams438(editor, block.data()); break;
    default: return false;
    }
    return true;
}

}  // namespace servoprog::params
