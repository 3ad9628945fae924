#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "crypto/BlockCipher.h"
#include "crypto/Xaes.h"

namespace {

using servoprog::TXAes;
using servoprog::crypto::AesBackend;
using servoprog::crypto::CipherDirection;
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
    // The first schedule of the process loads libcrypto; that is left out of the timing.
    aes.AESDecBuf(in.data(), in.size(), out.data(), kKey.data(), iv.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(aes.AESDecBuf(in.data(), in.size(), out.data(), kKey.data(), iv.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_AESDecBuf512);

// A 64 KiB buffer through CBC on one backend, key schedule included: what the portable backend
// costs next to OpenSSL. Deciphering lets a backend work on several blocks at once; enciphering
// goes one block after the other.
void BM_Cbc64K(benchmark::State& state, AesBackend backend, CipherDirection direction)
{
    auto cipher = servoprog::crypto::NewBlockCipher(backend);
    if (!cipher) {
        state.SkipWithError("backend not built in");
        return;
    }
    const std::size_t size = 64 * 1024;
    const std::vector<std::uint8_t> iv(16, 0);
    std::vector<std::uint8_t> in(size);
    for (std::size_t i = 0; i < size; ++i)
        in[i] = static_cast<std::uint8_t>(i * 31);
    std::vector<std::uint8_t> out(size);
    // The first schedule of the process loads libcrypto; that is left out of the timing.
    cipher->Schedule(kKey.data(), static_cast<int>(kKey.size()), direction);
    for (auto _ : state) {
        bool ok = cipher->Schedule(kKey.data(), static_cast<int>(kKey.size()), direction);
        ok = ok && (direction == CipherDirection::Decrypt
                        ? servoprog::crypto::CbcDecrypt(*cipher, iv.data(), in.data(), out.data(), size)
                        : servoprog::crypto::CbcEncrypt(*cipher, iv.data(), in.data(), out.data(), size));
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK_CAPTURE(BM_Cbc64K, decipher_openssl, AesBackend::Openssl, CipherDirection::Decrypt)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cbc64K, decipher_portable, AesBackend::Portable, CipherDirection::Decrypt)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cbc64K, encipher_openssl, AesBackend::Openssl, CipherDirection::Encrypt)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cbc64K, encipher_portable, AesBackend::Portable, CipherDirection::Encrypt)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
