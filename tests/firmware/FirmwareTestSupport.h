#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "crypto/Xaes.h"
#include "firmware/ImageCipher.h"

namespace servoprog::firmware::testing {

using Bytes = std::vector<std::uint8_t>;

// One Intel HEX data record line, its checksum worked out here: ":LLAAAA00DD..CC".
inline std::string HexRecord(std::uint16_t address, const Bytes& data, std::uint8_t type = 0)
{
    std::string line = ":";
    char pair[3];
    unsigned sum = 0;
    auto put = [&](unsigned byte) {
        std::snprintf(pair, sizeof pair, "%02X", byte & 0xFF);
        line += pair;
        sum += byte;
    };
    put(static_cast<unsigned>(data.size()));
    put(address >> 8u);
    put(address & 0xFFu);
    put(type);
    for (std::uint8_t byte : data)
        put(byte);
    put(0x100u - (sum & 0xFF));
    return line;
}

// An image for bootloader identity 10 01 and module name: header, an erase of the whole flash,
// dataLines records of 16 bytes from address 0, the end-of-file record.
inline std::vector<std::string> ImageOfLines(std::size_t dataLines, std::string_view module = "DS850")
{
    std::vector<std::string> lines{"@1001" + std::string(module), "$0000"};
    for (std::size_t i = 0; i < dataLines; ++i) {
        Bytes data(16);
        for (std::size_t k = 0; k < data.size(); ++k)
            data[k] = static_cast<std::uint8_t>(i * 7 + k * 13 + 1);
        lines.push_back(HexRecord(static_cast<std::uint16_t>(i * 16), data));
    }
    lines.push_back(":00000001FF");
    return lines;
}

inline std::string Joined(const std::vector<std::string>& lines, std::string_view end = "\r\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + std::string(end);
    return text;
}

// The data bytes of every type 00 record by address, as a bootloader would hold them.
inline std::map<std::uint16_t, std::uint8_t> DataOf(const std::vector<std::string>& lines)
{
    std::map<std::uint16_t, std::uint8_t> flash;
    for (const std::string& line : lines) {
        if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00")
            continue;
        const auto count = std::stoul(line.substr(1, 2), nullptr, 16);
        const auto address = std::stoul(line.substr(3, 4), nullptr, 16);
        for (std::size_t k = 0; k < count; ++k)
            flash[static_cast<std::uint16_t>(address + k)] =
                static_cast<std::uint8_t>(std::stoul(line.substr(9 + 2 * k, 2), nullptr, 16));
    }
    return flash;
}

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path()
            / ("servoprog-fw-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }
    std::string Write(const std::string& name, std::string_view text) const
    {
        return Write(name, Bytes(text.begin(), text.end()));
    }

private:
    std::filesystem::path path_;
};

// An image text enciphered as the site's image maker does it.
inline Bytes Enciphered(std::string_view text, std::uint8_t keyByte)
{
    TXAes xs1;
    const FirmwareKey key = MakeFirmwareKey(keyByte);
    Bytes file;
    EXPECT_TRUE(xs1.AESEncBytes(Bytes(text.begin(), text.end()), file, key.data()));
    return file;
}

}  // namespace servoprog::firmware::testing
