#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "commands/ServoCommands.h"
#include "commands/Session.h"
#include "core/Clock.h"
#include "core/StatusLog.h"
#include "crypto/Xaes.h"
#include "link/sim/SimulateOption.h"
#include "link/sim/SimulatedAdapter.h"

namespace {

using namespace servoprog;

// A log that keeps nothing, so that a long run does not grow it.
class NullLog : public StatusLog {
public:
    void AppendLog(std::string_view) override {}
    void ClearLog() override {}
    void DropLastLogLine() override {}
    std::string LogText() const override { return {}; }
};

// Holds Shift when asked to and always picks the same raw dump.
class BenchPerson : public Person {
public:
    bool shift = false;
    std::string dumpPath;
    bool ShiftHeld() const override { return shift; }
    std::optional<FileChoice> ChooseOpenFile(std::string_view, int entry) override { return FileChoice{dumpPath, entry}; }
    std::optional<std::string> ChooseSaveFile(std::string_view, int) override { return std::nullopt; }
    bool Confirm(std::string_view) override { return false; }
    void ShowError(std::string_view) override {}
    void RepaintLog() override {}
};

enum Which { kRead, kWrite, kRawDumpWrite, kDefault };
constexpr const char* kNames[] = {"Read", "Write", "RawDumpWrite", "Default"};

// A raw dump of a whole block for a servo of the given name, in a file that lives as long as the run.
std::string DumpFile(const std::string& servoName)
{
    std::string text = "SUCESS\r\n19\r\n" + servoName + "\r\n95\r\n";
    for (int i = 0; i < 95; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%02X\r\n", i);
        text += line;
    }
    std::array<std::uint8_t, 512> area{};
    std::copy(text.begin(), text.end(), area.begin());
    std::array<std::uint8_t, 512> file{};
    const std::array<std::uint8_t, 16> iv{};
    TXAes().AESEncBuf(area, file, files::kDefaultRawDumpKey, iv);
    const std::string path = "/tmp/servoprog-bench-" + servoName + ".svc";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    return path;
}

// A session over the simulator with a servo of the family, identified by the poll.
struct Rig {
    Rig(int family, Clock* clock)
    {
        commands::SessionOptions options;
        options.clock = clock;
        options.controller = link::MakeSimulatedController(clock ? *clock : SystemClockInstance(), family);
        session = std::make_unique<commands::Session>(std::move(options));
        session->Attach(log, person);
        session->Start();
        session->ProcessEvents();
        for (int tick = 0; tick < 2 && !session->Link().ServoPresent; ++tick)
            session->PollTick();
        // The poll does not name a 760; a first Read does, as the person would start.
        commands::ReadCommand(*session);
        adapter().SetRecordLimit(0);
        person.dumpPath = DumpFile(session->Link().ServoName);
    }
    link::SimulatedAdapter& adapter() { return *session->Simulator(); }

    commands::CommandResult Run(Which which)
    {
        person.shift = which == kRawDumpWrite;
        switch (which) {
        case kRead: return commands::ReadCommand(*session);
        case kWrite:
        case kRawDumpWrite: return commands::WriteCommand(*session);
        case kDefault: return commands::DefaultCommand(*session);
        }
        return commands::CommandResult::NotConnected;
    }

    NullLog log;
    BenchPerson person;
    std::unique_ptr<commands::Session> session;
};

void Label(benchmark::State& state, int family, Which which)
{
    state.SetLabel(std::string(kNames[which]) + " " + std::to_string(family));
}

// Software cost: the pauses pass in virtual time, so what is left is the program's own work and
// the simulator's answers. "per_exchange" is the time per report exchange.
void BM_CommandVirtualTime(benchmark::State& state)
{
    const int family = static_cast<int>(state.range(0));
    const auto which = static_cast<Which>(state.range(1));
    VirtualClock clock;
    Rig rig(family, &clock);
    const int exchangesBefore = rig.adapter().ExchangeCount();
    for (auto _ : state) {
        const commands::CommandResult result = rig.Run(which);
        if (!commands::Succeeded(result)) {
            state.SkipWithError(commands::ResultName(result));
            break;
        }
    }
    const double exchanges = rig.adapter().ExchangeCount() - exchangesBefore;
    state.counters["exchanges"] = benchmark::Counter(exchanges, benchmark::Counter::kAvgIterations);
    state.counters["per_exchange"] = benchmark::Counter(exchanges, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Label(state, family, which);
}

// Real time: the wall time of a command against its pacing bound, one 25 ms pause per exchange.
// "pacing_ratio" 1.00 means the command costs nothing beyond its pauses.
void BM_CommandRealTime(benchmark::State& state)
{
    const int family = static_cast<int>(state.range(0));
    const auto which = static_cast<Which>(state.range(1));
    Rig rig(family, nullptr);
    const int exchangesBefore = rig.adapter().ExchangeCount();
    std::chrono::steady_clock::duration wall{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const commands::CommandResult result = rig.Run(which);
        wall += std::chrono::steady_clock::now() - start;
        if (!commands::Succeeded(result)) {
            state.SkipWithError(commands::ResultName(result));
            break;
        }
    }
    const int exchanges = rig.adapter().ExchangeCount() - exchangesBefore;
    // Read waits one pause more, between the identification and the block (not for a 438).
    const int extraPauses = which == kRead && family != 438 ? static_cast<int>(state.iterations()) : 0;
    const double boundMs = (exchanges + extraPauses) * static_cast<double>(link::kExchangePauseMs);
    state.counters["pacing_ratio"] = std::chrono::duration<double, std::milli>(wall).count() / boundMs;
    Label(state, family, which);
}

void Families(benchmark::internal::Benchmark* bench)
{
    for (const int family : link::kFamilyCodes)
        for (const Which which : {kRead, kWrite, kRawDumpWrite, kDefault})
            bench->Args({family, which});
}

BENCHMARK(BM_CommandVirtualTime)->Apply(Families);
// Sleeps overshoot by the scheduler's wake-up latency, which a busy machine inflates; the median of
// three runs is the figure to read.
BENCHMARK(BM_CommandRealTime)
    ->Apply(Families)
    ->Iterations(8)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
