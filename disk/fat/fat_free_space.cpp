#include "disk/fat/fat_free_space.h"

#include <algorithm>
#include <cstring>

#include "disk/fat/fat_entry.h"

namespace {

// The entry of the piece's r-th cluster; false when the piece does not hold
// it whole.
bool PieceEntry(layout::FatWidth width, FatFreeRule rule, const uint8_t* piece, uint64_t length,
                uint64_t r, uint32_t& entry) {
    if (FatEntryEnd(width, r) > length) return false;
    entry = width == layout::FatWidth::Fat32 && rule == FatFreeRule::WholeWord
                ? layout::Fat32StoredEntry(piece, length, r)
                : layout::FatTableEntry(piece, length, width, static_cast<uint32_t>(r));
    return true;
}

// Whole FAT32 words from r on that are 0, 16 at a time where it can: a
// mostly empty volume's table is long runs of zeros. A word of 0 is free
// under either rule.
uint64_t Fat32ZeroRunEnd(const uint8_t* piece, uint64_t length, uint64_t r) {
    static const uint8_t kZeros[64] = {};
    const uint64_t count = length / 4;
    while (r + 16 <= count && std::memcmp(piece + r * 4, kZeros, sizeof kZeros) == 0) r += 16;
    while (r < count && layout::Fat32StoredEntry(piece, length, r) == 0) ++r;
    return r;
}

}  // namespace

uint64_t FatFreeRunsIn(layout::FatWidth width, FatFreeRule rule, const uint8_t* piece,
                       uint64_t length, uint64_t at, uint64_t end, const FreeRunSink& sink) {
    const uint64_t first = FatEntriesIn(width, at);
    if (end <= first) return end;
    const uint64_t span = end - first;
    uint64_t r = first < 2 ? 2 - first : 0;
    while (r < span) {
        uint32_t entry = 0;
        if (!PieceEntry(width, rule, piece, length, r, entry)) return first + r;
        if (entry != 0) {
            ++r;
            continue;
        }
        uint64_t next = r + 1;
        if (width == layout::FatWidth::Fat32) next = Fat32ZeroRunEnd(piece, length, next);
        while (next < span && PieceEntry(width, rule, piece, length, next, entry) && entry == 0)
            ++next;
        next = std::min(next, span);
        if (!sink(first + r, next - r)) return first + next;
        r = next;
    }
    return end;
}
