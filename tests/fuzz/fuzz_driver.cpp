// A small driver for fuzz targets written in the libFuzzer form
// (LLVMFuzzerTestOneInput). Under ctest it runs each seed given on the command
// line, then a fixed number of mutations of them from a fixed random seed, so a
// run is repeatable; the sanitizers catch what goes wrong. With clang the same
// target links against -fsanitize=fuzzer for open-ended runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void mutate(std::vector<uint8_t>& data, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> byte(0, 255);
    int steps = 1 + static_cast<int>(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        size_t n = data.size();
        switch (kind(rng)) {
            case 0:  // flip a bit
                if (n) data[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1:  // random byte
                if (n) data[rng() % n] = static_cast<uint8_t>(byte(rng));
                break;
            case 2:  // interesting values
                if (n) {
                    static const uint8_t vals[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x40};
                    data[rng() % n] = vals[rng() % sizeof(vals)];
                }
                break;
            case 3:  // truncate
                if (n) data.resize(rng() % n);
                break;
            case 4:  // insert bytes
                data.insert(data.begin() + static_cast<long>(n ? rng() % n : 0), 1 + rng() % 16,
                            static_cast<uint8_t>(byte(rng)));
                break;
            case 5:  // copy a run inside the input
                if (n > 2) {
                    size_t from = rng() % n, to = rng() % n,
                           len = 1 + rng() % (n - std::max(from, to));
                    for (size_t i = 0; i < len; ++i) data[to + i] = data[from + i];
                }
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    long iterations = 20000;
    if (const char* env = std::getenv("TROVEX_FUZZ_ITERATIONS")) iterations = std::atol(env);
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) seeds.push_back(readFile(argv[i]));
    if (seeds.empty()) seeds.push_back({});
    for (auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937 rng(12345);
    for (long i = 0; i < iterations; ++i) {
        std::vector<uint8_t> data = seeds[static_cast<size_t>(i) % seeds.size()];
        mutate(data, rng);
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("fuzz: %ld inputs, no fault\n", iterations + static_cast<long>(seeds.size()));
    return 0;
}
