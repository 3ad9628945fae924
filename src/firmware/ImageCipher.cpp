/*
 * Builds the 16-byte firmware key and wraps the TXAes component in the image decipher used for
 * each file.
 */
#include "firmware/ImageCipher.h"

#include "crypto/Xaes.h"

namespace servoprog::firmware {

FirmwareKey MakeFirmwareKey(std::uint8_t keyByte)
{
    FirmwareKey key;
    key.fill(keyByte);
    return key;
}

ImageDecipher DecipherWith(TXAes& xs1)
{
    return [&xs1](std::span<const std::uint8_t> file, std::vector<std::uint8_t>& content, const std::uint8_t* key) {
        // Content is emptied first, so a refused key length yields 0 with nothing left over.
        content.clear();
        if (!xs1.SetKeyLen(kFirmwareKeyLen))
            return 0;
        return xs1.AESDecBytes(file, content, key);
    };
}

}  // namespace servoprog::firmware
