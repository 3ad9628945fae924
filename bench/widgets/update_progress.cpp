// The cost of the firmware update's progress display: an update of an 8 000-line image over the
// simulated bootloader in virtual time, its status log in the main window's log box with a repaint
// whenever the percentage changes, against the same update with a log kept in memory. The
// difference, per line, is what showing the progress costs; it must not dominate the transfer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "app/TForm1.h"
#include "../support/BenchImage.h"
#include "core/Clock.h"
#include "core/Person.h"
#include "core/ShellState.h"
#include "core/StatusLog.h"
#include "crypto/Xaes.h"
#include "firmware/FirmwareUpdate.h"
#include "firmware/ImageCipher.h"
#include "link/LinkState.h"
#include "link/PollTimer.h"
#include "link/Transport.h"
#include "link/sim/SimulatedAdapter.h"

namespace {

using namespace servoprog;

// This count sets both the size of the generated image and the divisor of the per-line counter, so
// changing it changes both together.
constexpr std::size_t kImageLines = 8000;

std::string ImagePath()
{
    // The lambda runs only on the first call. The image is encrypted and written once per process,
    // to a temporary file named after the process id, and every later call returns the same path.
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path()
            / ("servoprog-progress-bench-" + std::to_string(::getpid()) + ".sfw");
        const std::string text = bench::BenchImageText(kImageLines);
        // The key comes from the key byte of a default-constructed BootSettings.
        const auto key = firmware::MakeFirmwareKey(link::BootSettings{}.firmwareKeyByte);
        std::vector<std::uint8_t> sfw;
        TXAes().AESEncBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), sfw, key.data());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(sfw.data()),
            static_cast<std::streamsize>(sfw.size()));
        return file.string();
    }();
    return path;
}

// Chooses the image, agrees to everything, and repaints the given log box when asked.
class BenchPerson : public Person {
public:
    // The box is null in the memory-log run, so RepaintLog then paints nothing and that run costs
    // no painting.
    explicit BenchPerson(QPlainTextEdit* box) : box_(box) {}
    bool ShiftHeld() const override { return false; }
    // Every open-file request gets the bench image, with the caller's entry passed back unchanged.
    std::optional<FileChoice> ChooseOpenFile(std::string_view, int entry) override { return FileChoice{ImagePath(), entry}; }
    std::optional<std::string> ChooseSaveFile(std::string_view, int) override { return std::nullopt; }
    // Agreeing to every question lets the update go ahead without stopping.
    bool Confirm(std::string_view) override { return true; }
    void ShowError(std::string_view) override {}
    void RepaintLog() override
    {
        if (box_)
            box_->repaint();
    }

private:
    QPlainTextEdit* box_;
};

void RunUpdates(benchmark::State& bench, bool window)
{
    VirtualClock clock;
    link::SimulatedAdapter adapter(clock);
    // The plugged family, 850, matches the ServoFamily that each iteration sets in the link state.
    adapter.PlugServo(850);
    adapter.SetRecordLimit(0);
    link::LinkState state;
    state.HidDevice = adapter.Claim(link::kAdapterVendorId, link::kAdapterProductId).device;
    link::Transport transport(state, clock);
    link::ManualPollTimer tmr1;
    TXAes xs1;
    ShellState shell;
    app::TForm1 form(shell);
    // Pending show and paint events are handled here, before timing starts, so the first iteration
    // is not charged for the window's first appearance.
    form.show();
    QApplication::processEvents();
    MemoryStatusLog memory;
    StatusLog& log = window ? form.Log() : memory;
    // The log box is found by its object name, "Memo1". If no child has that name, the person
    // repaints nothing.
    BenchPerson person(window ? form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")) : nullptr);
    for (auto _ : bench) {
        // The link state is reset on every iteration, so each update starts from the same state
        // whatever the previous run left behind.
        state.AdapterReady = true;
        state.ServoFamily = 850;
        state.ServoName = "DS850";
        // Clearing the log keeps it from growing across iterations, so each run writes to a log of
        // the same size.
        log.ClearLog();
        const auto end = firmware::FirmwareUpdate({transport, state, tmr1, log, person, clock, {},
                                                      firmware::DecipherWith(xs1), firmware::DefaultRandomSource(), {}})
                             .Run();
        // Any end other than Success marks the benchmark as failed, so a run that breaks early is
        // not reported as a fast one.
        if (end != firmware::UpdateEnd::Success)
            bench.SkipWithError("update failed");
    }
    // Marking the counter as a rate and then inverting it gives time per line. For example, 3
    // iterations × 8000 lines = 24000 lines; at 1.2 s in total the rate is 20000 lines/s, and the
    // inverted value is 50 µs per line.
    bench.counters["per_line"] = benchmark::Counter(static_cast<double>(bench.iterations() * kImageLines),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UpdateWithTheWindowsLog(benchmark::State& bench) { RunUpdates(bench, true); }
void BM_UpdateWithAMemoryLog(benchmark::State& bench) { RunUpdates(bench, false); }
BENCHMARK(BM_UpdateWithTheWindowsLog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateWithAMemoryLog)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // With no platform chosen, the offscreen one is used, so the benchmark runs without a display.
    // A value that is already set wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // QApplication is built first, because it removes the Qt arguments it recognises from argc and
    // argv. The benchmark library then does not report those as unrecognised.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If no benchmark ran, this call creates the image file first and then removes it.
    std::filesystem::remove(ImagePath());
    return 0;
}
