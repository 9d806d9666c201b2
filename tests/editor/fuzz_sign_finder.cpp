// The finder on arbitrary sample bytes: runs and size fields must stay
// inside the zone whatever the samples hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "editor/sign_finder.h"

namespace {

uint32_t g_zone = 0;

bool CheckRun(const uint8_t*, uint32_t length, uint32_t start) {
    // A run lies in the examined part of the zone: offsets 0 to zone - 2.
    if (length == 0 || start > g_zone - 1 || length > g_zone - 1 - start) std::abort();
    return true;
}

bool CheckField(uint32_t, int32_t, uint32_t offset) {
    if (offset + 5 >= g_zone) std::abort();
    return true;
}

}  // namespace

// Layout: file count (1 to 8), delta, hard flag, then four size bytes per
// file; the rest is split into one zone per file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t files = 1 + data[0] % 8;
    const uint32_t delta = data[1];
    const bool hard = data[2] & 1;
    size_t at = 3;
    if (size - at < 4u * files) return 0;
    TAVRO::FindInFiles::TSignFinder finder;
    const uint8_t* sizes = data + at;
    at += 4u * files;
    g_zone = static_cast<uint32_t>((size - at) / files);
    if (!finder.Init(files, g_zone)) return 0;
    for (uint32_t k = 0; k < files; ++k) {
        std::memcpy(&finder.Sizes[k], sizes + 4 * k, 4);
        if (g_zone)
            std::memcpy(finder.Zone(k), data + at + static_cast<size_t>(k) * g_zone, g_zone);
    }
    finder.FindSignatures(CheckRun);
    finder.FindShaders(CheckField, delta, hard);
    finder.Release();
    return 0;
}
