#include "firmware/ImageCipher.h"

#include <algorithm>
#include <cstdint>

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
        xs1.SetKeyLen(kFirmwareKeyLen);
        return DecipherFramedBytes(xs1, file, content, key);
    };
}

int DecipherFramedBytes(const TXAes& xs1, std::span<const std::uint8_t> file, std::vector<std::uint8_t>& content,
    const std::uint8_t* key)
{
    constexpr std::size_t kBlock = TXAes::kBlockSize;
    content.clear();
    if (file.size() < kBlock)
        return -2;
    std::array<std::uint8_t, kBlock> header{};
    if (!xs1.AESDecBlk(file.data(), header.data(), key))
        return 0;
    if (header[4] != TXAes::kFileMarker || header[5] != TXAes::kFileMarker)
        return -1;
    const auto length = static_cast<std::int32_t>(static_cast<std::uint32_t>(header[0])
        | static_cast<std::uint32_t>(header[1]) << 8 | static_cast<std::uint32_t>(header[2]) << 16
        | static_cast<std::uint32_t>(header[3]) << 24);
    // The stored length is checked against the whole file, header included, as the file decipher does.
    if (length < 0 || file.size() < static_cast<std::size_t>(length) || file.size() % kBlock != 0)
        return -2;

    const auto stored = static_cast<std::size_t>(length);
    const std::size_t needed = (stored + kBlock - 1) / kBlock * kBlock;
    const std::size_t body = std::min(file.size() - kBlock, needed);
    if (body > 0) {
        content.resize(body);
        const std::array<std::uint8_t, kBlock> zeroVector{};
        if (!xs1.AESDecBuf(file.data() + kBlock, body, content.data(), key, zeroVector.data())) {
            content.clear();
            return 0;
        }
    }
    content.resize(std::min(body, stored));
    return body < needed ? -3 : 1;
}

std::vector<std::uint8_t> EncipherFramedBytes(const TXAes& xs1, std::span<const std::uint8_t> content,
    const std::uint8_t* key)
{
    constexpr std::size_t kBlock = TXAes::kBlockSize;
    if (content.size() > static_cast<std::size_t>(INT32_MAX))
        return {};
    std::array<std::uint8_t, kBlock> header{};
    const auto length = static_cast<std::uint32_t>(content.size());
    for (std::size_t i = 0; i < 4; ++i)
        header[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::fill(header.begin() + 4, header.end(), TXAes::kFileMarker);

    const std::size_t body = (content.size() + kBlock - 1) / kBlock * kBlock;
    std::vector<std::uint8_t> file(kBlock + body, 0);
    std::copy(content.begin(), content.end(), file.begin() + kBlock);
    const std::array<std::uint8_t, kBlock> zeroVector{};
    if (!xs1.AESEncBlk(header.data(), file.data(), key)
        || (body > 0 && !xs1.AESEncBuf(file.data() + kBlock, body, file.data() + kBlock, key, zeroVector.data())))
        return {};
    return file;
}

}  // namespace servoprog::firmware
