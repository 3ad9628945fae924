/*
 * Measures the software cost of adapter traffic against a simulated 850: one probe exchange per
 * iteration, and reading a block of 95 bytes of servo memory. Link plugs the servo into the
 * simulated adapter, claims the adapter, and stores the claimed device in the link state that the
 * transport is built on.
 */
#include <benchmark/benchmark.h>

#include <array>

#include "core/Clock.h"
#include "link/LinkState.h"
#include "link/sim/SimulatedAdapter.h"
#include "link/Transport.h"

namespace {

using namespace servoprog;

// A simulated 850 behind a claimed adapter; the 25 ms pauses pass in virtual time, so what is
// measured is the software cost of the traffic.
struct Link {
    Link()
    {
        adapter.PlugServo(850);
        adapter.SetRecordLimit(0);
        state.HidDevice = adapter.Claim(link::kAdapterVendorId, link::kAdapterProductId).device;
    }
    // Declared before adapter and transport, which take it in their initializers; members are
    // built in declaration order, so this one must stay first.
    VirtualClock clock;
    link::SimulatedAdapter adapter{clock};
    link::LinkState state;
    link::Transport transport{state, clock};
};

void BM_ProbeExchange(benchmark::State& bench)
{
    Link link;
    link::Report probe{4, 0x8A, 0, 0, 4};
    link::Report answer{};
    for (auto _ : bench) {
        benchmark::DoNotOptimize(link.transport.Exchange(probe, answer));
        benchmark::DoNotOptimize(answer);
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ProbeExchange);

void BM_ReadServoMemory95(benchmark::State& bench)
{
    Link link;
    std::array<std::uint8_t, 95> block{};
    for (auto _ : bench) {
        // Every iteration reads the same 95 bytes at offset 0 into one reused buffer.
        benchmark::DoNotOptimize(link.transport.ReadServoMemory(0xCD, 0, block.data(), 95));
        benchmark::DoNotOptimize(block);
    }
    bench.SetItemsProcessed(bench.iterations() * 2);  // exchanges
    bench.SetBytesProcessed(bench.iterations() * 95);
}
BENCHMARK(BM_ReadServoMemory95);

}  // namespace
