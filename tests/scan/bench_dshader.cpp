// Evaluation speed of typical format scripts: a size script and a check-up
// script over a million buffers (sector-sized windows of a larger block, as
// a scan sees its hits). Prints the rate; it checks nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "scan/dshader/shader_evaluator.h"

int main() {
    constexpr size_t kBuffers = 1000000;
    constexpr size_t kSector = 512;
    std::vector<uint8_t> block(kSector * 64);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 131 + 7);

    const struct {
        const char* what;
        const char* script;
    } scripts[] = {
        {"size script", "[18,D] + 30"},
        {"check-up script", "[0,B] == 7 && [1,B] == 138 || [2,I] > 1000"},
        {"conditional size", "? [4,D] > 2 { [8,I] * 512 } : { [12,D] - 16 }"},
    };
    ShaderEvaluator ev;
    for (const auto& s : scripts) {
        int64_t checksum = 0;
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < kBuffers; ++i) {
            size_t window = (i % 64) * kSector;
            ev.SetData(block.data() + window, kSector, 0);
            ShaderValue v = MakeShaderValue();
            ev.Evaluate(s.script, v);
            checksum += v.Value;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-18s %8.0f evaluations per second  (%.3f s for %zu buffers, checksum %lld)\n",
                    s.what, static_cast<double>(kBuffers) / seconds, seconds, kBuffers,
                    static_cast<long long>(checksum));
    }
    return 0;
}
