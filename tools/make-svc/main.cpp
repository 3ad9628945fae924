// make-svc: makes a raw dump (*.svc) that Shift + "Write" writes to a servo as it is, from a
// parameter file (*.svo) or any file of at most 95 bytes, for the servo of the given name.
//
//   make-svc [--key HEX32] NAME INPUT OUTPUT

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "crypto/Xaes.h"
#include "files/RawDump.h"

namespace {

using namespace servoprog;

const char* const kUsage =
    "usage: make-svc [--key HEX32] NAME INPUT OUTPUT\n"
    "\n"
    "Makes a raw dump for the servo named NAME (as the servo information box shows it) holding the\n"
    "bytes of INPUT (a parameter file, at most 95 bytes), enciphered into OUTPUT (512 bytes).\n"
    "  --key HEX32   the raw dump key as 32 hex digits (default: the program's own)\n";

int Fail(const std::string& message)
{
    std::cerr << "make-svc: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    files::RawDumpKey key = files::kDefaultRawDumpKey;
    if (args.size() >= 2 && args[0] == "--key") {
        const auto parsed = files::ParseRawDumpKey(args[1]);
        if (!parsed)
            return Fail("--key takes 32 hex digits");
        key = *parsed;
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 3) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream in(args[1], std::ios::binary);
    if (!in)
        return Fail("cannot read " + args[1]);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto dump = files::MakeRawDump(args[0], bytes, key);
    if (!dump)
        return Fail("a raw dump holds at most 95 bytes and a name of at most 8 characters");
    std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dump->data()), static_cast<std::streamsize>(dump->size()));
    if (!out.flush())
        return Fail("cannot write " + args[2]);
    return 0;
}
