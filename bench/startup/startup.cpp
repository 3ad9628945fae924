// Start-up benchmark: the time from starting a program to the end of its first event-loop
// iteration, and its peak memory, for servoprog and for a minimal Qt Widgets program built in the
// same tree. The programs run in turn (A B A B ...), so that a change of machine load hits both
// alike, first on the offscreen platform and then, when Xvfb is installed, on a private Xvfb
// display. Printed are the medians and the ratios of the medians to the minimal program's; the
// processor time used until the first iteration ends is printed beside the elapsed time, as it
// suffers less from other work on a busy machine.
//
// Usage: bench_startup [--runs N] [--program NAME=PATH]...
// --program adds another build of servoprog to the same interleaved runs (e.g. an older one, to
// compare before and after a change). Arguments starting with --benchmark_ are ignored, so that
// scripts/bench can pass the same arguments to every benchmark program.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> args;
};

struct Sample {
    double ms = 0;       // start to the end of the first event-loop iteration
    double cpuMs = 0;    // processor time used until then
    double peakMiB = 0;  // peak resident memory
};

struct Platform {
    std::string name;
    std::vector<std::pair<std::string, std::string>> env;
};

long long MonotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

// Runs the program once; its stdout carries "first-loop-ns N cpu-ns M", its stderr goes to errorLog.
Sample RunOnce(const Program& program, const Platform& platform, const std::string& errorLog)
{
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    const long long start = MonotonicNs();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0)
            ::dup2(err, STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("SERVOPROG_QUIT_AFTER_FIRST_LOOP", "1", 1);
        for (const auto& [key, value] : platform.env)
            ::setenv(key.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.path.c_str()));
        for (const std::string& arg : program.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.path.c_str(), argv.data());
        std::perror(program.path.c_str());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    long long end = 0;
    long long cpu = 0;
    const auto at = text.find("first-loop-ns ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos
        || std::sscanf(text.c_str() + at, "first-loop-ns %lld cpu-ns %lld", &end, &cpu) != 2)
        throw std::runtime_error(program.name + " did not finish its first loop (see " + errorLog + ")");
    return {static_cast<double>(end - start) / 1e6, static_cast<double>(cpu) / 1e6,
        static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Measure(const std::vector<Program>& programs, const Platform& platform, int runs, const std::string& errorLog)
{
    std::printf("== %s: %d runs each, interleaved; load average %s\n", platform.name.c_str(), runs,
        LoadAverage().c_str());
    // One unmeasured run each brings the files into the page cache.
    for (const Program& program : programs)
        RunOnce(program, platform, errorLog);
    std::vector<std::vector<Sample>> samples(programs.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            // Alternate the order too, so that neither program always runs right after the other.
            const std::size_t i = run % 2 ? programs.size() - 1 - k : k;
            samples[i].push_back(RunOnce(programs[i], platform, errorLog));
        }
    }
    std::printf("%-12s %10s %17s %10s %12s   %s\n", "program", "first loop", "(min - max) ms", "CPU time",
        "peak memory", "ratios to minimal_qt: time, CPU time, memory");
    double base[3] = {0, 0, 0};
    for (std::size_t i = 0; i < programs.size(); ++i) {
        std::vector<double> ms, cpu, mib;
        for (const Sample& s : samples[i]) {
            ms.push_back(s.ms);
            cpu.push_back(s.cpuMs);
            mib.push_back(s.peakMiB);
        }
        const double median[3] = {Median(ms), Median(cpu), Median(mib)};
        if (i == 0)
            std::copy(median, median + 3, base);
        std::printf("%-12s %7.1f ms %8.1f - %6.1f %7.1f ms %8.1f MiB   %.2fx  %.2fx  %.2fx\n", programs[i].name.c_str(),
            median[0], *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), median[1],
            median[2], median[0] / base[0], median[1] / base[1], median[2] / base[2]);
    }
    std::printf("load average after: %s\n\n", LoadAverage().c_str());
    std::fflush(stdout);
}

std::optional<std::string> FindInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= rest.size()) {
        const std::size_t end = std::min(rest.find(':', begin), rest.size());
        const std::string candidate = rest.substr(begin, end - begin) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return std::nullopt;
}

// A private Xvfb server, stopped when this goes away.
class Xvfb {
public:
    explicit Xvfb(const std::string& path)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            ::execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start");
        display_ = ":" + number;
    }
    ~Xvfb()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace

int main(int argc, char** argv)
{
    int runs = 15;
    std::vector<Program> extra;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--program" && i + 1 < argc) {
            const std::string value = argv[++i];
            const auto equals = value.find('=');
            if (equals == std::string::npos) {
                std::fprintf(stderr, "--program takes NAME=PATH\n");
                return 2;
            }
            extra.push_back({value.substr(0, equals), value.substr(equals + 1), {}});
        } else if (arg.rfind("--benchmark_", 0) != 0) {
            std::fprintf(stderr, "usage: %s [--runs N] [--program NAME=PATH]...\n", argv[0]);
            return 2;
        }
    }

    char scratchTemplate[] = "/tmp/servoprog-startup-XXXXXX";
    if (!::mkdtemp(scratchTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string scratch = scratchTemplate;
    const std::string errorLog = scratch + "/stderr.log";
    // servoprog runs without any adapter link and keeps its session log in the scratch folder.
    const std::vector<std::string> programArgs = {"--no-adapters", "--log-file", scratch + "/session.log"};
    std::vector<Program> programs = {{"minimal_qt", SERVOPROG_MINIMAL_QT, {}}, {"servoprog", SERVOPROG_PROGRAM, programArgs}};
    for (Program& program : extra) {
        program.args = programArgs;
        programs.push_back(program);
    }

    int result = 0;
    try {
        Measure(programs, {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}}, runs, errorLog);
        if (const auto xvfb = FindInPath("Xvfb")) {
            Xvfb server(*xvfb);
            Measure(programs, {"Xvfb", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.Display()}}}, runs, errorLog);
        } else {
            std::printf("== Xvfb: not installed, skipped\n");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        result = 1;
    }
    if (result == 0)
        std::filesystem::remove_all(scratch);
    return result;
}
