/*
 * Drives the parameter decoders end to end: a byte block built with Block is shown for one family
 * through ShowParams, and each test reads back what the editor model and shell state hold. The
 * fixture keeps the family in a field that the editor's family callback reads, so Show sets it
 * before decoding and family-specific rules apply to that block. Several tests reuse one editor
 * across Show calls, which shows what a later block overwrites and what it leaves. The last test
 * covers the dispatcher refusing unknown families and short buffers.
 */
#include "params/ParamCodec.h"

#include <gtest/gtest.h>

#include "BlockBytes.h"
#include "params/Conversions.h"

namespace servoprog::params {
namespace {

using C = ControlId;
using testing::Block;

class Decode : public ::testing::Test {
protected:
    int family = 850;
    EditorModel editor{[this] { return family; }};
    ShellState shell;

    // The start captions run here, so captions already hold text built from the designed positions
    // before any block is shown.
    Decode() { editor.RunStartCaptions(); }

    // The family is set first because the editor reads it through the callback while the block is
    // applied; ASSERT stops the test if the dispatcher refuses the family or the block size.
    void Show(int code, const std::vector<std::uint8_t>& block)
    {
        family = code;
        ASSERT_TRUE(ShowParams(code, editor, shell, block));
    }
    // Power then time for each level, in kOverloadEdits order, matching the order of the expected
    // vectors.
    std::vector<double> Edits() const
    {
        std::vector<double> values;
        for (const auto& level : kOverloadEdits) {
            values.push_back(editor.Value(level.power));
            values.push_back(editor.Value(level.time));
        }
        return values;
    }
};

TEST_F(Decode, Family850OverloadAndNarrowBand)
{
    // Byte 37 holds mode flags, and 0x88 sets both the narrow-band bit 0x08 and the overload bit
    // 0x80; bytes 53 to 58 are power and time for levels 1 to 3, so 153 shows as 60 % and 14 units
    // as 14 x 0.102 = 1.428 s.
    Show(850, Block(95, {{37, 0x88}, {53, 153}, {54, 14}, {55, 102}, {56, 49}, {57, 73}, {58, 98}}));
    EXPECT_TRUE(editor.Checked(C::ckOLpro));
    EXPECT_FALSE(editor.ReadOnly(C::ckOLpro));
    EXPECT_TRUE(editor.Checked(C::ckNB));
    EXPECT_FALSE(editor.Enabled(C::ckSSR));
    EXPECT_TRUE(editor.Enabled(C::edtL3Time));
    EXPECT_EQ(Edits(), (std::vector<double>{60.0, 14 * 0.102, 40.0, 49 * 0.102, static_cast<double>(28.627451f), 98 * 0.102}));
    EXPECT_NEAR(editor.Value(C::edtL1Time), 1.428, 1e-12);
    EXPECT_NEAR(editor.Value(C::edtL2Time), 4.998, 1e-12);
    EXPECT_NEAR(editor.Value(C::edtL3Time), 9.996, 1e-12);
}

TEST_F(Decode, Family850OverloadOffKeepsTheEditsDisabledWithTheirValues)
{
    // The first block turns overload on and stores 200 units; the second clears 0x80 and puts 1 at
    // bytes 53 and 54, which are not read while overload is off, so the edits keep 60 % and 20.4
    // s.
    Show(850, Block(95, {{37, 0x80}, {53, 153}, {54, 200}}));
    Show(850, Block(95, {{53, 1}, {54, 1}}));
    EXPECT_FALSE(editor.Checked(C::ckOLpro));
    EXPECT_FALSE(editor.Enabled(C::edtL1PWM));
    EXPECT_FALSE(editor.Enabled(C::edtL1Time));
    EXPECT_EQ(editor.Value(C::edtL1PWM), 60.0);
    EXPECT_EQ(editor.Value(C::edtL1Time), 200 * 0.102);  // beyond the 10.5 s the person may enter
}

TEST_F(Decode, Family850ParameterSetSelection)
{
    // Byte 38 chooses the parameter set: with 0x00, PWM comes from byte 18 and damping from bytes
    // 10 and 11 big-endian (0x012C = 300); with 0x40 they come from byte 19 and bytes 39 and 40
    // (0x0064 = 100).
    const auto block = [](std::uint8_t select) {
        return Block(95, {{18, 150}, {10, 0x01}, {11, 0x2C}, {19, 200}, {39, 0x00}, {40, 0x64}, {38, select},
                          {21, 7}, {25, 0x00}, {26, 0x09}, {20, 99}, {8, 0x00}, {9, 0x50}});
    };
    Show(850, block(0x00));
    EXPECT_EQ(editor.Position(C::rztrPWM), 150);
    EXPECT_EQ(editor.Position(C::rztrDamping), 300);
    Show(850, block(0x40));
    EXPECT_EQ(editor.Position(C::rztrPWM), 200);
    EXPECT_EQ(editor.Position(C::rztrDamping), 100);
    EXPECT_EQ(editor.Value(C::tb_min), 7.0);
    EXPECT_EQ(editor.Value(C::tb_samp), 9.0);
}

TEST_F(Decode, Family850InputModes)
{
    const struct {
        const char* what;
        std::uint8_t flags;
        std::uint16_t pulseMax;
        bool nb, ssr;
        int ppm;
    } cases[] = {
        {"narrow band", 0x08, 0, true, false, 0},
        {"narrow band wins over SSR", 0x0C, 0, true, false, 0},
        {"SSR", 0x04, 0, false, true, 0},
        {"standard 2499.9 us", 0x00, 15312, false, false, 0},
        {"standard 2099.9 us", 0x00, 12862, false, false, 1},
        {"standard 1899.9 us", 0x00, 11637, false, false, 2},
    };
    for (const auto& c : cases) {
        // The maximum pulse width sits big-endian in bytes 0 and 1 and picks the PPM position in
        // standard mode; angle byte 4 shows as stored in every mode.
        Show(850, Block(95, {{0, static_cast<std::uint8_t>(c.pulseMax >> 8)}, {1, static_cast<std::uint8_t>(c.pulseMax & 0xFF)},
                             {37, c.flags}, {4, 90}}));
        EXPECT_EQ(editor.Checked(C::ckNB), c.nb) << c.what;
        EXPECT_EQ(editor.Checked(C::ckSSR), c.ssr) << c.what;
        EXPECT_EQ(editor.Position(C::rztrAngle), 90) << c.what;
        // The PPM position is checked only in standard mode, where neither box is checked.
        if (!c.nb && !c.ssr) {
            EXPECT_EQ(editor.Position(C::rztrPPM), c.ppm) << c.what;
        }
    }
}

TEST_F(Decode, Family850SsrAfterNarrowBand)
{
    Show(850, Block(95, {{37, 0x08}, {4, 60}}));
    // This SSR block follows a narrow-band one on the same editor: narrow band ends up cleared and
    // disabled, and the angle shows byte 77 as stored, not rescaled by the mode change.
    Show(850, Block(95, {{37, 0x04}, {4, 77}}));
    EXPECT_TRUE(editor.Checked(C::ckSSR));
    EXPECT_FALSE(editor.Checked(C::ckNB));
    EXPECT_FALSE(editor.Enabled(C::ckNB));
    EXPECT_EQ(editor.Position(C::rztrAngle), 77);
}

TEST_F(Decode, Family850Fields)
{
    // Neutral is the byte less 0x80, so 0x7F gives -1 and 0x00 gives -127; a PWM byte of 50 is
    // raised to the bar minimum 100.
    const struct {
        const char* what;
        std::size_t offset;
        std::uint8_t byte;
        ControlId control;
        int position;
    } cases[] = {
        {"neutral 0x80", 6, 0x80, C::rztrNeutral, 0},   {"neutral 0x7F", 6, 0x7F, C::rztrNeutral, -1},
        {"neutral 0x00", 6, 0x00, C::rztrNeutral, -127}, {"sensitivity 0x25", 12, 0x25, C::rztrSensi, 1},
        {"sensitivity 0x10", 12, 0x10, C::rztrSensi, 0}, {"sensitivity 0xF0", 12, 0xF0, C::rztrSensi, 3},
        {"PWM 50 below minimum", 18, 50, C::rztrPWM, 100},
    };
    for (const auto& c : cases) {
        Show(850, Block(95, {{c.offset, c.byte}}));
        EXPECT_EQ(editor.Position(c.control), c.position) << c.what;
    }
    // 0x02BC is 700, above the damping maximum 600, so the position is clamped to 600.
    Show(850, Block(95, {{10, 0x02}, {11, 0xBC}}));  // damping 700
    EXPECT_EQ(editor.Position(C::rztrDamping), 600);
}

TEST_F(Decode, SoftStartLevels)
{
    const struct {
        std::uint8_t byte;
        int index;
    } cases[] = {{0, -1}, {10, 9}, {11, 10}, {200, 10}, {255, 10}};
    // The soft-start byte sits at offset 7 for family 850 and offset 10 for 851 and 438, and all
    // three map it as LevelIndexFromByte does; 850 also checks the soft-start box and makes it
    // read-only.
    for (const auto& c : cases) {
        Show(850, Block(95, {{7, c.byte}}));
        EXPECT_EQ(editor.ItemIndex(C::cbbsoftstart), c.index) << int(c.byte);
        EXPECT_TRUE(editor.Checked(C::ckSoftStart));
        EXPECT_TRUE(editor.ReadOnly(C::ckSoftStart));
        Show(851, Block(43, {{10, c.byte}}));
        EXPECT_EQ(editor.ItemIndex(C::cbbsoftstart), c.index) << int(c.byte);
        Show(438, Block(22, {{10, c.byte}}));
        EXPECT_EQ(editor.ItemIndex(C::cbbsoftstart), c.index) << int(c.byte);
    }
}

TEST_F(Decode, Family851)
{
    // Neutral is a signed 16-bit little-endian value in bytes 22 and 23, so F6 FF is -10; the
    // angle byte 5 rises to the family-851 minimum 10, while PWM 30 already meets its minimum 25.
    Show(851, Block(43, {{22, 0xF6}, {23, 0xFF}, {2, 26}, {20, 0xC9}, {9, 5}, {6, 30}, {1, 3},
                         {12, 153}, {15, 19}, {7, 4}, {0, 9}}));
    EXPECT_EQ(editor.Position(C::rztrNeutral), -10);
    EXPECT_EQ(editor.Text(C::lbl5), "Sensitivity: High");
    EXPECT_TRUE(editor.Checked(C::ckInv));
    EXPECT_TRUE(editor.Checked(C::ckSSR));  // bit 7
    EXPECT_FALSE(editor.Enabled(C::ckNB));
    EXPECT_EQ(editor.ItemIndex(C::cbbLostPPM), 2);  // bits 6 and 3
    EXPECT_EQ(editor.Position(C::rztrAngle), 10);   // 5 below the minimum
    EXPECT_EQ(editor.Position(C::rztrPWM), 30);     // minimum now 25
    EXPECT_EQ(editor.Position(C::rztrDamping), 3);
    // For 851 the overload box is checked and read-only with its edits enabled; times use the
    // 0.077 s unit and the largest time allowed is 18 s.
    EXPECT_TRUE(editor.Checked(C::ckOLpro));
    EXPECT_TRUE(editor.ReadOnly(C::ckOLpro));
    EXPECT_TRUE(editor.Enabled(C::edtL1PWM));
    EXPECT_EQ(editor.Value(C::edtL1PWM), 60.0);
    EXPECT_EQ(editor.Value(C::edtL1Time), 19 * 0.077);
    EXPECT_EQ(editor.MaxValue(C::edtL1Time), 18.0);
    EXPECT_EQ(editor.Value(C::tb_min), 4.0);
    EXPECT_EQ(editor.Value(C::tb_samp), 9.0);

    // Sensitivity byte 2 is read by thresholds: up to 25 is Ultra High, up to 50 High, up to 100
    // Medium, above that Low; FF FF as neutral reads -1.
    const struct {
        std::uint8_t byte;
        const char* caption;
    } sensitivity[] = {{25, "Sensitivity: Ultra High"}, {50, "Sensitivity: High"}, {100, "Sensitivity: Medium"}, {101, "Sensitivity: Low"}};
    for (const auto& c : sensitivity) {
        Show(851, Block(43, {{2, c.byte}, {23, 0xFF}, {22, 0xFF}}));
        EXPECT_EQ(editor.Text(C::lbl5), c.caption);
        EXPECT_EQ(editor.Position(C::rztrNeutral), -1);
    }
}

TEST_F(Decode, Family438)
{
    // SSR is checked before the 438 block so the test can show the decoder leaves that box as it
    // was.
    editor.SetChecked(C::ckSSR, true);
    Show(438, Block(22, {{4, 0xF0}, {9, 200}, {2, 29}, {20, 0x31}, {1, 60}, {13, 19}}));
    EXPECT_EQ(editor.Position(C::rztrNeutral), 0);
    EXPECT_EQ(editor.Position(C::rztrAngle), 200);
    EXPECT_EQ(editor.Position(C::rztrSensi), 2);
    EXPECT_EQ(editor.Position(C::rztrDamping), 60);
    EXPECT_TRUE(editor.Checked(C::ckInv));
    EXPECT_TRUE(editor.Checked(C::ckNB));
    EXPECT_TRUE(editor.Checked(C::ckSSR));  // untouched
    // The lost-PPM list drops to two items for 438, and the later 850 block at the end brings back
    // the third.
    EXPECT_EQ(editor.Items(C::cbbLostPPM).size(), 2u);
    EXPECT_EQ(editor.ItemIndex(C::cbbLostPPM), 1);
    EXPECT_EQ(editor.Value(C::edtL1Time), 19 * 0.077);
    EXPECT_EQ(editor.MaxValue(C::edtL2Time), 19.6);
    EXPECT_TRUE(editor.Enabled(C::edtL3PWM));

    const struct {
        std::uint8_t byte;
        int neutral;
    } neutral[] = {{0xF0, 0}, {0xE2, -14}, {0xFE, 14}, {0x00, -14}};
    for (const auto& c : neutral) {
        Show(438, Block(22, {{4, c.byte}}));
        EXPECT_EQ(editor.Position(C::rztrNeutral), c.neutral) << int(c.byte);
    }

    Show(850, Block(95));
    EXPECT_EQ(editor.Items(C::cbbLostPPM).size(), 3u);
}

TEST_F(Decode, Family855)
{
    // For 855, flag 0x02 at byte 37 checks ck1, PWM byte 128 shows as 50.2 %, byte 54 of 255 as
    // 25.5 s, and the pictures move to the reduced page.
    Show(855, Block(95, {{37, 0x02}, {18, 128}, {54, 255}}));
    EXPECT_TRUE(editor.Checked(C::ck1));
    EXPECT_EQ(editor.Text(C::lbl13), "PWM Power: 50.2 %");
    EXPECT_EQ(editor.Text(C::lbl12), "ProPTL: 25.5 s");
    EXPECT_EQ(shell.PicturesPage(), EditorPage::Reduced);
}

TEST_F(Decode, ShellButtonsAndPictures)
{
    const struct {
        int family;
        std::size_t size;
        bool defaultBefore, defaultAfter, upfBefore, upfAfter;
        EditorPage pictures;
    } cases[] = {
        {850, 95, true, false, false, true, EditorPage::Standard},
        {851, 43, true, false, false, true, EditorPage::Standard},
        {438, 22, true, true, true, false, EditorPage::Standard},  // Default kept
        {855, 95, true, false, false, false, EditorPage::Reduced},  // UPF kept
    };
    for (const auto& c : cases) {
        shell.SetDefaultEnabled(c.defaultBefore);
        shell.SetUpfEnabled(c.upfBefore);
        // The pictures start on the other page, so the expected page after Show proves the decoder
        // moved them.
        shell.MovePictures(c.pictures == EditorPage::Standard ? EditorPage::Reduced : EditorPage::Standard);
        Show(c.family, Block(c.size));
        // 850 and 851 turn Default off and UPF on; 438 leaves Default as it was and turns UPF off,
        // and 855 turns Default off and leaves UPF as it was.
        EXPECT_EQ(shell.DefaultEnabled(), c.defaultAfter) << c.family;
        EXPECT_EQ(shell.UpfEnabled(), c.upfAfter) << c.family;
        EXPECT_EQ(shell.PicturesPage(), c.pictures) << c.family;
    }
}

TEST_F(Decode, RangesFollowTheFamily)
{
    const struct {
        int family;
        std::size_t size;
        int angleMin, dampingMin, dampingMax, neutralMin, pwmMin;
    } cases[] = {
        {851, 43, 10, 1, 255, -25, 25},
        {438, 22, 130, 5, 100, -14, 100},
        {850, 95, 1, 50, 600, -127, 100},
    };
    for (const auto& c : cases) {
        // Each family sets its own bar ranges; the neutral range is symmetric about zero, so its
        // maximum is the negated minimum.
        Show(c.family, Block(c.size));
        EXPECT_EQ(editor.Minimum(C::rztrAngle), c.angleMin) << c.family;
        EXPECT_EQ(editor.Maximum(C::rztrAngle), 255) << c.family;
        EXPECT_EQ(editor.Minimum(C::rztrDamping), c.dampingMin) << c.family;
        EXPECT_EQ(editor.Maximum(C::rztrDamping), c.dampingMax) << c.family;
        EXPECT_EQ(editor.Minimum(C::rztrNeutral), c.neutralMin) << c.family;
        EXPECT_EQ(editor.Maximum(C::rztrNeutral), -c.neutralMin) << c.family;
        EXPECT_EQ(editor.Minimum(C::rztrPWM), c.pwmMin) << c.family;
    }
}

TEST_F(Decode, Family850RefreshesTheAngleCaptionEvenWhenUnchanged)
{
    // A fresh model without start captions still has the designed angle 21, so showing byte 21
    // changes no position; the caption must be written anyway, with or without the start captions.
    EditorModel designed([] { return 850; });
    ShowParams850(designed, shell, Block(95, {{4, 21}}).data());
    EXPECT_EQ(designed.Text(C::lbl2), "Servo Angle: 21");
    Show(850, Block(95, {{4, 21}}));
    EXPECT_EQ(editor.Text(C::lbl2), "Servo Angle: 21");
}

TEST_F(Decode, DispatcherRefusesWhatItCannotShow)
{
    const auto block = Block(95);
    // Families 760 and 0 are refused, a family-851 block needs at least 43 bytes, and
    // CollectParams refuses a 21-byte buffer for 438 as well as an unknown family.
    EXPECT_FALSE(ShowParams(760, editor, shell, block));
    EXPECT_FALSE(ShowParams(0, editor, shell, block));
    EXPECT_FALSE(ShowParams(851, editor, shell, std::span(block).first(42)));
    EXPECT_TRUE(ShowParams(851, editor, shell, std::span(block).first(43)));
    auto writable = Block(21);
    EXPECT_FALSE(CollectParams(438, editor, writable));
    EXPECT_FALSE(CollectParams(760, editor, writable));
}

}  // namespace
}  // namespace servoprog::params
