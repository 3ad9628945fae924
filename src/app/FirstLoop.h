#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace servoprog::app {

// The environment variable that makes a program leave its event loop after the first iteration.
inline constexpr const char* kQuitAfterFirstLoopVariable = "SERVOPROG_QUIT_AFTER_FIRST_LOOP";

// For start-up measurements, shared by the program and the minimal Qt program it is compared with:
// with SERVOPROG_QUIT_AFTER_FIRST_LOOP=1 the event loop ends after its first iteration (queued
// events and the window system's events, such as the first expose and paint, are handled), and the
// monotonic clock at that moment and the processor time used so far (all threads, user and system)
// go to standard output as "first-loop-ns N cpu-ns M". Call it before exec().
inline void QuitAfterFirstLoopIfAsked()
{
    if (qEnvironmentVariableIntValue(kQuitAfterFirstLoopVariable) != 1)
        return;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        timespec cpu{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
        std::printf("first-loop-ns %lld cpu-ns %lld\n", ns(now), ns(cpu));
        std::fflush(stdout);
    });
    // exit() rather than quit(): quit() closes the windows first, before their first paint.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

}  // namespace servoprog::app
