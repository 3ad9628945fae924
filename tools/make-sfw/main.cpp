// make-sfw: turns a firmware image text (a header line, erase lines and Intel HEX records) into
// an enciphered *.sfw image that the "UPF" command accepts, for the simulated bootloader or for a
// site whose bootloaders use the same key byte.
//
//   make-sfw [--key-byte HH] [--header IIII:MODULE] [--erase PPCC]... [--raw] INPUT OUTPUT

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/TextLines.h"
#include "crypto/Xaes.h"
#include "firmware/FirmwareImage.h"
#include "firmware/ImageCipher.h"
#include "link/BootProtocol.h"

namespace {

using namespace servoprog;

const char* const kUsage =
    "usage: make-sfw [--key-byte HH] [--header IIII:MODULE] [--erase PPCC]... [--raw] INPUT OUTPUT\n"
    "\n"
    "Enciphers a firmware image text into a *.sfw image.\n"
    "  INPUT               the image text, \"-\" for standard input: a header line holding \"@\", erase\n"
    "                      lines \"$PPCC\" and Intel HEX records; the records of an Intel HEX file alone\n"
    "                      will do with --header and --erase\n"
    "  OUTPUT              the *.sfw file to write\n"
    "  --header IIII:MODULE  put the header line \"@IIIIMODULE\" first: IIII the bootloader's two identity\n"
    "                      bytes in hex, MODULE the servo model (at most 8 characters), e.g. 1001:DS850\n"
    "  --erase PPCC        put the erase line \"$PPCC\" after the header (first page PP, page count CC);\n"
    "                      may be given more than once\n"
    "  --key-byte HH       the firmware key byte in hex (default: the program's, 6B)\n"
    "  --raw               write the text as it is, without checking it as an image\n";

int Fail(const std::string& message)
{
    std::cerr << "make-sfw: " << message << "\n";
    return 1;
}

bool IsHex(const std::string& text, std::size_t digits)
{
    return text.size() == digits && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::optional<std::string> ReadInput(const std::string& path)
{
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv)
{
    // The default key byte comes from a default-built BootSettings, so the tool follows the
    // program's own setting unless --key-byte overrides it.
    std::uint8_t keyByte = link::BootSettings{}.firmwareKeyByte;
    std::vector<std::string> leading;
    std::vector<std::string> files;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value-taking option that is the last argument fails its branch test and drops to the
        // unknown-option branch, which reports it as incomplete.
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--key-byte" && hasValue) {
            const std::string value = argv[++i];
            if (!IsHex(value, 2))
                return Fail("--key-byte takes two hex digits, not \"" + value + "\"");
            // IsHex has already accepted exactly two hex digits, so the value is at most FF and
            // always fits the byte.
            keyByte = static_cast<std::uint8_t>(std::strtoul(value.c_str(), nullptr, 16));
        } else if (arg == "--header" && hasValue) {
            const std::string value = argv[++i];
            const auto colon = value.find(':');
            // Once the colon is at index 4 the size is at least 5, so the subtraction cannot wrap.
            // For example, "1001:DS850" has a 5-character module and gives "@1001DS850". An empty
            // module passes.
            if (colon != 4 || !IsHex(value.substr(0, 4), 4) || value.size() - 5 > 8)
                return Fail("--header takes IIII:MODULE (4 hex digits, a name of at most 8 characters)");
            // The header is inserted at the front, so erase lines given before --header still end
            // up after it.
            leading.insert(leading.begin(), "@" + value.substr(0, 4) + value.substr(5));
        } else if (arg == "--erase" && hasValue) {
            const std::string value = argv[++i];
            if (!IsHex(value, 4))
                return Fail("--erase takes 4 hex digits, not \"" + value + "\"");
            // Erase lines keep the order they were given on the command line.
            leading.push_back("$" + value);
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::cerr << kUsage;
            return Fail("unknown or incomplete option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    // Exactly two operands, INPUT and OUTPUT, are required; anything else prints the usage and
    // exits with 1.
    if (files.size() != 2) {
        std::cerr << kUsage;
        return 1;
    }

    const auto input = ReadInput(files[0]);
    if (!input)
        return Fail("cannot read " + files[0] + ": " + std::strerror(errno));
    std::string text;
    // Each added line ends in CRLF and comes before the input bytes, which are kept unchanged.
    for (const std::string& line : leading)
        text += line + "\r\n";
    text += *input;

    // The check only decides whether to stop: the plan is discarded, and the same text is
    // enciphered whether or not --raw is given.
    if (!raw) {
        const std::vector<std::string> lines = SplitLines(text);
        // Empty text gives ReadHeader an empty first line, so an empty input is rejected for
        // lacking "@".
        const firmware::HeaderReading header = firmware::ReadHeader(lines.empty() ? std::string() : lines[0]);
        if (!header.hasAt)
            return Fail("the first line holds no \"@\": not an image header (see --header, or --raw)");
        std::vector<firmware::ImageLine> plan;
        // A header fault is reported as it is, and PlanImage runs only when the header has none;
        // either fault carries the line it refers to.
        auto fault = header.fault;
        if (!fault)
            fault = firmware::PlanImage(lines, plan);
        if (fault)
            return Fail("line " + std::to_string(fault->line) + ": " + fault->reason + " (or use --raw)");
    }

    TXAes xs1;
    const firmware::FirmwareKey key = firmware::MakeFirmwareKey(keyByte);
    std::vector<std::uint8_t> sfw;
    // The whole text, including the added header and erase lines, is enciphered with the key made
    // from the key byte. A false return is reported as the text being too long.
    if (!xs1.AESEncBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), sfw, key.data()))
        return Fail("the image text is too long");
    std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sfw.data()), static_cast<std::streamsize>(sfw.size()));
    out.close();
    // Testing after close() catches a failed open, a failed write and a failed final flush, since
    // each leaves the stream failed.
    if (!out)
        return Fail("cannot write " + files[1] + ": " + std::strerror(errno));
    return 0;
}
