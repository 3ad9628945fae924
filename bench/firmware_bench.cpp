#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

#include "core/Clock.h"
#include "core/Person.h"
#include "core/StatusLog.h"
#include "crypto/Xaes.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ImageCipher.h"
#include "link/LinkState.h"
#include "link/PollTimer.h"
#include "link/sim/SimulatedAdapter.h"
#include "link/sim/SimulatedBootloader.h"
#include "link/Transport.h"
#include "support/BenchImage.h"

namespace {

using namespace servoprog;

constexpr std::size_t kImageLines = 8000;

// Chooses the one image and agrees to everything.
class BenchPerson : public Person {
public:
    explicit BenchPerson(std::string path) : path_(std::move(path)) {}
    bool ShiftHeld() const override { return false; }
    std::optional<FileChoice> ChooseOpenFile(std::string_view, int entry) override { return FileChoice{path_, entry}; }
    std::optional<std::string> ChooseSaveFile(std::string_view, int) override { return std::nullopt; }
    bool Confirm(std::string_view) override { return true; }
    void ShowError(std::string_view) override {}
    void RepaintLog() override {}

private:
    std::string path_;
};

// The enciphered image, written once for the whole program.
const std::string& ImagePath()
{
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / ("servoprog-bench-" + std::to_string(::getpid()) + ".sfw");
        const std::string text = bench::BenchImageText(kImageLines);
        TXAes xs1;
        const auto key = firmware::MakeFirmwareKey(link::BootSettings{}.firmwareKeyByte);
        std::vector<std::uint8_t> sfw;
        xs1.AESEncBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), sfw, key.data());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(sfw.data()),
            static_cast<std::streamsize>(sfw.size()));
        std::atexit([] { std::filesystem::remove(ImagePath()); });
        return file.string();
    }();
    return path;
}

// A DS850 with its bootloader behind a claimed adapter, identified, on the given clock.
struct Bench {
    explicit Bench(Clock& clock) : clock(clock), adapter(clock), person(ImagePath())
    {
        bootloader = link::SimulatedBootloader::Attach(adapter.PlugServo(850));
        adapter.SetRecordLimit(0);
        state.HidDevice = adapter.Claim(link::kAdapterVendorId, link::kAdapterProductId).device;
    }
    firmware::UpdateEnd Upf()
    {
        state.AdapterReady = true;
        state.ServoFamily = 850;
        state.ServoName = "DS850";
        log.ClearLog();
        return firmware::FirmwareUpdate({transport, state, tmr1, log, person, clock, {}, firmware::DecipherWith(xs1),
                                            firmware::DefaultRandomSource(), {}})
            .Run();
    }

    Clock& clock;
    link::SimulatedAdapter adapter;
    link::LinkState state;
    link::Transport transport{state, clock};
    link::ManualPollTimer tmr1;
    MemoryStatusLog log;
    BenchPerson person;
    TXAes xs1;
    std::shared_ptr<link::SimulatedBootloader> bootloader;
};

// The software's own cost: replies come at once and the pauses pass in virtual time.
void BM_UpdateVirtualTime(benchmark::State& bench)
{
    VirtualClock clock;
    Bench world(clock);
    for (auto _ : bench) {
        if (world.Upf() != firmware::UpdateEnd::Success)
            bench.SkipWithError("update failed");
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * kImageLines));  // lines
    bench.counters["time_per_line"] = benchmark::Counter(static_cast<double>(bench.iterations() * kImageLines),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_UpdateVirtualTime)->Unit(benchmark::kMillisecond);

// Real sleeps overshoot by the kernel's timer slack (50 us by default) and by scheduling delays;
// argument 1 runs with a slack of 1 ns to show what is the update's and what the sleeps'.
class TimerSlack {
public:
    explicit TimerSlack(bool fine) : old_(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0))
    {
        if (fine)
            ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    }
    ~TimerSlack() { ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(old_), 0, 0, 0); }

private:
    long old_;
};

// With the real clock and every reply 1 ms late: wall time over 8 000 x 1 ms.
void BM_UpdateOneMillisecondReplies(benchmark::State& bench)
{
    TimerSlack slack(bench.range(0) != 0);
    SystemClock clock;
    Bench world(clock);
    world.adapter.SetLatencyMs(1);
    double ratio = 0;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        if (world.Upf() != firmware::UpdateEnd::Success)
            bench.SkipWithError("update failed");
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        ratio = took.count() / static_cast<double>(kImageLines);
    }
    bench.counters["wall_per_8000ms"] = ratio;
}
BENCHMARK(BM_UpdateOneMillisecondReplies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same 8 000 sleeps of 1 ms and nothing else: what the clock alone costs on this machine.
void BM_SleepsAlone(benchmark::State& bench)
{
    TimerSlack slack(bench.range(0) != 0);
    SystemClock clock;
    double ratio = 0;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kImageLines; ++i)
            clock.SleepMs(1);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        ratio = took.count() / static_cast<double>(kImageLines);
    }
    bench.counters["wall_per_8000ms"] = ratio;
}
BENCHMARK(BM_SleepsAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
