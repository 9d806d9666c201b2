// Speed of the page allocator: small blocks, and one block grown step by
// step as the found-file stores grow theirs.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/tavro/memory/valloc.h"

namespace M = TAVRO::System::Memory;

namespace {

void SmallBlocks(benchmark::State& state) {
    M::vinit();
    std::vector<void*> blocks(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (auto& b : blocks) b = M::valloc(100);
        for (auto* b : blocks) M::vfree(b);
    }
    M::vterm();
}
BENCHMARK(SmallBlocks)->Arg(100)->Arg(2000);

void GrowInSteps(benchmark::State& state) {
    M::vinit();
    const uint32_t step = 64 * 1024;
    const uint32_t limit = static_cast<uint32_t>(state.range(0)) << 20;
    for (auto _ : state) {
        void* p = nullptr;
        for (uint32_t size = step; size <= limit; size += step) p = M::vrealloc(p, size);
        M::vfree(p);
    }
    M::vterm();
}
BENCHMARK(GrowInSteps)->Arg(16)->Arg(128);

}  // namespace

BENCHMARK_MAIN();
