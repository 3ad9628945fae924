/*
 * Sleeps suspend through emscripten_sleep and are tallied; the time is emscripten_get_now
 * truncated to milliseconds.
 */
#include "web/WebClock.h"

#include <emscripten.h>

namespace servoprog::web {

void WebClock::SleepMs(int ms)
{
    if (ms <= 0)
        return;
    slept_ += ms;
    emscripten_sleep(static_cast<unsigned>(ms));
}

std::int64_t WebClock::NowMs() const
{
    return static_cast<std::int64_t>(emscripten_get_now());
}

}  // namespace servoprog::web
