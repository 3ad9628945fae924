#pragma once

namespace servoprog::link {

// The 300 ms poll timer tmr1: the front end ticks Detection::tmr1Timer while it runs.
class PollTimer {
public:
    static constexpr int kIntervalMs = 300;

    virtual ~PollTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

// A timer that only remembers whether it runs; the owner ticks it by hand.
class ManualPollTimer : public PollTimer {
public:
    void Start() override { running_ = true; }
    void Stop() override { running_ = false; }
    bool IsRunning() const override { return running_; }

private:
    bool running_ = false;
};

}  // namespace servoprog::link
