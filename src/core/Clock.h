#pragma once

#include <cstdint>

namespace servoprog {

// Time as the transfers see it. The program sleeps for real; tests run in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    // Blocks for the given milliseconds without dispatching any event.
    virtual void SleepMs(int ms) = 0;
    // Milliseconds from an arbitrary start, monotonic.
    virtual std::int64_t NowMs() const = 0;
};

class SystemClock : public Clock {
public:
    void SleepMs(int ms) override;
    std::int64_t NowMs() const override;
};

// The real clock, shared by everything that has no clock of its own.
SystemClock& SystemClockInstance();

// Sleeping only advances the clock, and every sleep is counted.
class VirtualClock : public Clock {
public:
    void SleepMs(int ms) override
    {
        now_ += ms;
        ++sleeps_;
    }
    std::int64_t NowMs() const override { return now_; }
    void Advance(std::int64_t ms) { now_ += ms; }
    int Sleeps() const { return sleeps_; }
    void ResetSleeps() { sleeps_ = 0; }

private:
    std::int64_t now_ = 0;
    int sleeps_ = 0;
};

}  // namespace servoprog
