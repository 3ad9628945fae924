#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "core/Clock.h"
#include "link/HidDevice.h"
#include "link/LinkState.h"

namespace servoprog::link {

inline constexpr int kDefaultReadTimeoutMs = 1000;
// The adapter is paced by this pause before every chunk of a memory operation.
inline constexpr int kExchangePauseMs = 25;
// What is left of a report after the report number and the four header bytes.
inline constexpr std::size_t kChunkSize = 59;
// An answer owed to a timed-out request is given up as lost this long after the request was sent.
inline constexpr int kOwedAnswerHorizonMs = 10000;

// Why the last transfer failed, for the session log and the command line.
enum class FailureKind {
    None,
    NoAdapter,     // no adapter is held
    WriteFailed,   // the request could not be written
    NoAnswer,      // the answer did not come within the read time limit
    ReadFailed,    // reading the answer failed
    AdapterGone,   // the adapter went away
    Refused,       // the servo answered with acknowledge 0
    LateAnswers,   // answers owed to earlier requests did not come, so this one could not be told apart
};

struct LinkFailure {
    FailureKind kind = FailureKind::None;
    std::string text;  // one line: what failed and the device's own words
};

// Question-and-answer traffic with the held adapter (LinkState::HidDevice). Every request is one
// output report answered by exactly one input report:
//   out: [0]=4 report number, [1]=bank, [2..3]=address big-endian, [4]=count, [5..]=data
//   in:  [1]=acknowledge (non-zero accepted), [2]=status, [5..]=data of a read
// One instance for the program; its two report buffers are shared with the bootloader traffic.
class Transport {
public:
    Transport(LinkState& state, Clock& clock) : state_(state), clock_(clock) {}
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    Report OutReport{};
    Report InReport{};

    // Reads length bytes of memory from address upward into buffer, in chunks of up to 59 bytes,
    // each after a 25 ms pause. Stops with false at the first failed exchange; the chunks received
    // until then are in buffer, the rest of it is untouched. The acknowledge is not examined.
    bool ReadServoMemory(std::uint8_t bank, std::uint16_t address, std::uint8_t* buffer, std::uint16_t length);
    // Writes length bytes of data from address upward, chunked and paced like a read. Stops with
    // false at the first failed exchange or refused chunk (acknowledge 0); earlier chunks stay.
    bool WriteServoMemory(std::uint8_t bank, std::uint16_t address, const std::uint8_t* data, std::uint16_t length);

    // One exchange with the caller's own reports and without a pause (the poll probe).
    bool Exchange(const Report& request, Report& answer);
    // The two halves of an exchange on OutReport and InReport, for frames that need something
    // between them (the bootloader's query waits before it reads).
    bool SendOutReport() { return Send(OutReport); }
    bool ReceiveInReport() { return Receive(InReport); }

    // How long a read waits for the answer; an expired wait is a failed exchange.
    int ReadTimeoutMs() const { return readTimeoutMs_; }
    void SetReadTimeoutMs(int ms) { readTimeoutMs_ = ms < 0 ? 0 : ms; }

    Clock& GetClock() const { return clock_; }

    // The reason of the most recent failed transfer (kind None until the first failure).
    const LinkFailure& LastFailure() const { return lastFailure_; }
    void ForgetLastFailure() { lastFailure_ = {}; }
    // Answers still owed to requests whose reader gave up; they are waited for and discarded
    // before the next request, so a late answer is never taken for a later request's answer.
    int OwedAnswers() const { return static_cast<int>(owedSince_.size()); }

private:
    // Writes a request after throwing away answers that arrived after their reader gave up.
    bool Send(const Report& request);
    bool Fail(FailureKind kind, std::string text);
    bool SettleOwedAnswers(HidDevice& device);
    bool Receive(Report& answer);
    bool DrainLateAnswers(HidDevice& device);
    void FillHeader(std::uint8_t bank, std::uint16_t address, std::size_t chunk);
    template <typename Fill, typename Take>
    bool WalkChunks(std::uint8_t bank, std::uint16_t address, std::uint16_t length, Fill fill, Take take);

    LinkState& state_;
    Clock& clock_;
    int readTimeoutMs_ = kDefaultReadTimeoutMs;
    std::deque<std::int64_t> owedSince_;  // when each request still owed an answer was sent
    std::int64_t sentAt_ = 0;
    const HidDevice* owedBy_ = nullptr;  // the device the owed answers would come from
    LinkFailure lastFailure_;
};

}  // namespace servoprog::link
