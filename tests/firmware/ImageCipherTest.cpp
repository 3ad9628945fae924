/*
 * Checks that a firmware key repeats one byte sixteen times, and that DecipherWith run on a cipher
 * object returns a status and the recovered text for an enciphered image. The right key byte gives
 * 1 and the full text, another byte gives -1 and nothing, and an image with its last 16 bytes cut
 * gives -3 and only the first 16 characters.
 */
#include <gtest/gtest.h>

#include "FirmwareTestSupport.h"
#include "crypto/Xaes.h"
#include "firmware/ImageCipher.h"

namespace servoprog::firmware {
namespace {

using testing::Bytes;

TEST(ImageCipherTest, KeyIsSixteenCopiesOfTheKeyByte)
{
    const FirmwareKey key = MakeFirmwareKey(0x6B);
    EXPECT_EQ(Bytes(key.begin(), key.end()), Bytes(16, 0x6B));
}

// Whatever key length the component was left with, an image is deciphered with 16-byte keys, and
// what the component reports comes back unchanged.
TEST(ImageCipherTest, ImagesAreDecipheredWithSixteenByteKeys)
{
    const std::string text = "@1001DS850\r\n:00000001FF\r\n";
    const Bytes file = testing::Enciphered(text, 0x6B);
    struct Case {
        const char* description;
        Bytes file;
        std::uint8_t keyByte;
        int result;
        std::string content;
    };
    const Case cases[] = {
        {"the site's key", file, 0x6B, 1, text},
        {"another key", file, 0x6C, -1, ""},
        {"cut short", Bytes(file.begin(), file.end() - 16), 0x6B, -3, text.substr(0, 16)},
    };
    for (const Case& c : cases) {
        TXAes xs1;
        // Starting from 32 shows that deciphering itself sets the key length to 16.
        ASSERT_TRUE(xs1.SetKeyLen(32));
        const FirmwareKey key = MakeFirmwareKey(c.keyByte);
        // Prefilled bytes show that the output is replaced, not appended to.
        Bytes content{1, 2, 3};
        EXPECT_EQ(DecipherWith(xs1)(c.file, content, key.data()), c.result) << c.description;
        EXPECT_EQ(xs1.KeyLen(), 16) << c.description;
        EXPECT_EQ(std::string(content.begin(), content.end()), c.content) << c.description;
    }
}

}  // namespace
}  // namespace servoprog::firmware
