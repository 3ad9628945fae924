#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "crypto/Xaes.h"

namespace {

using servoprog::TXAes;
namespace fs = std::filesystem;

const std::vector<std::uint8_t> kKey(16, 0x5C);

// Deciphering a firmware-sized file of 1 MiB, from disk cache to disk cache.
void BM_AESDecFile(benchmark::State& state)
{
    const std::size_t size = std::size_t{1} << 20;
    std::string dirName = (fs::temp_directory_path() / "servoprog-aes-bench-XXXXXX").string();
    if (!::mkdtemp(dirName.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const fs::path dir = dirName;
    const fs::path plain = dir / "plain";
    const fs::path sealed = dir / "sealed";
    const fs::path back = dir / "back";
    {
        std::vector<std::uint8_t> content(size);
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<std::uint8_t>(i * 31);
        std::FILE* file = std::fopen(plain.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
    TXAes aes;
    if (!aes.AESEncFile(plain, sealed, kKey.data())) {
        state.SkipWithError("could not encipher");
        fs::remove_all(dir);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(aes.AESDecFile(sealed, back, kKey.data()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
    fs::remove_all(dir);
}
BENCHMARK(BM_AESDecFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Deciphering one raw dump of 512 bytes, key schedule included.
void BM_AESDecBuf512(benchmark::State& state)
{
    TXAes aes;
    const std::vector<std::uint8_t> iv(16, 0);
    std::vector<std::uint8_t> in(512, 0xA5);
    std::vector<std::uint8_t> out(512);
    for (auto _ : state) {
        benchmark::DoNotOptimize(aes.AESDecBuf(in.data(), in.size(), out.data(), kKey.data(), iv.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_AESDecBuf512);

}  // namespace
