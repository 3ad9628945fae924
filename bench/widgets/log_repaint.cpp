// The cost of one status-log line shown at once: appending a line to the main window's log box and
// forcing its repaint, against the same through a plain QPlainTextEdit of the same size and font in
// a plain window of the same size, and against appends without a repaint. One repetition appends
// 8 000 lines, each to a window made fresh for the repetition. The repetitions of the benchmarks
// run interleaved, and the ratios of the medians are printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/EditorStyle.h"
#include "app/QtStatusLog.h"
#include "app/TForm1.h"
#include "core/ShellState.h"

namespace {

using namespace servoprog;

constexpr int kLines = 8000;

// The main window and its log box.
struct MainWindow {
    ShellState shell;
    app::TForm1 form{shell};
    QPlainTextEdit& box = *form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    StatusLog& log = form.Log();
    QWidget& window = form;
};

// A plain window holding a plain text box where the log box lies, written through the same log.
struct PlainWindow {
    QWidget window;
    QPlainTextEdit& box = *new QPlainTextEdit(&window);
    app::QtStatusLog log{box};
    PlainWindow()
    {
        window.setFixedSize(752, 657);
        box.setGeometry(38, 109, 690, 124);
        box.setLineWrapMode(QPlainTextEdit::NoWrap);
        box.setFont(app::editor_style::Arial(13, false));
    }
};

template <typename Window>
void AppendLines(benchmark::State& state, bool repaint)
{
    Window window;
    window.window.show();
    QApplication::processEvents();
    int line = 0;
    for (auto _ : state) {
        window.log.AppendLog("Progress " + std::to_string(line++ % 100) + "%: block written and verified");
        if (repaint)
            window.box.repaint();
    }
}

void BM_LogLineRepaint_MainWindow(benchmark::State& state) { AppendLines<MainWindow>(state, true); }
void BM_LogLineRepaint_PlainBox(benchmark::State& state) { AppendLines<PlainWindow>(state, true); }
void BM_LogLineNoRepaint_MainWindow(benchmark::State& state) { AppendLines<MainWindow>(state, false); }
void BM_LogLineNoRepaint_PlainBox(benchmark::State& state) { AppendLines<PlainWindow>(state, false); }

BENCHMARK(BM_LogLineRepaint_MainWindow)->Iterations(kLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogLineRepaint_PlainBox)->Iterations(kLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogLineNoRepaint_MainWindow)->Iterations(kLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogLineNoRepaint_PlainBox)->Iterations(kLines)->Unit(benchmark::kMicrosecond);

// The console report, followed by the ratios of the medians.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        Ratio("log box repaint / plain box repaint", "BM_LogLineRepaint_MainWindow", "BM_LogLineRepaint_PlainBox");
        Ratio("log box repaint / log box append alone", "BM_LogLineRepaint_MainWindow",
            "BM_LogLineNoRepaint_MainWindow");
        Ratio("log box append alone / plain box append alone", "BM_LogLineNoRepaint_MainWindow",
            "BM_LogLineNoRepaint_PlainBox");
    }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
    };

    void Ratio(const char* what, const std::string& a, const std::string& b)
    {
        const auto x = medians_.find(a);
        const auto y = medians_.find(b);
        if (x == medians_.end() || y == medians_.end())
            return;
        GetOutputStream() << what << " (medians): " << x->second.real / y->second.real << "x real time, "
                          << x->second.cpu / y->second.cpu << "x CPU time\n";
    }

    std::map<std::string, Times> medians_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    // Interleaved repetitions with their medians unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_display_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
