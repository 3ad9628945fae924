#pragma once

#include "core/Clock.h"

namespace servoprog::web {

// Real time in the browser. A sleep hands the browser's event loop back until the time is up
// (the call is suspended and resumed), so the page stays alive while a transfer paces itself.
class WebClock : public Clock {
public:
    void SleepMs(int ms) override;
    std::int64_t NowMs() const override;
    // Milliseconds slept since the start, for the page's timing marks.
    std::int64_t SleptMs() const { return slept_; }

private:
    std::int64_t slept_ = 0;
};

}  // namespace servoprog::web
