/*
 * The real clock, built on std::chrono, with one process-wide instance.
 */
#include "core/Clock.h"

#include <chrono>
#include <thread>

namespace servoprog {

void SystemClock::SleepMs(int ms)
{
    // A zero or negative wait returns at once.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::int64_t SystemClock::NowMs() const
{
    // steady_clock is used so NowMs never goes backwards.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SystemClock& SystemClockInstance()
{
    static SystemClock clock;
    return clock;
}

}  // namespace servoprog
