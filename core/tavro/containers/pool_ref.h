// A reference to a text (or a byte run) in a byte pool: where it starts and
// how many bytes it has. Stored inside found-file nodes and format records,
// so its layout is fixed: two little-endian u32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/le.h"

namespace TAVRO::System::SpecialMemoryStructures {

struct PoolRef {
    uint32_t Offset;
    uint32_t Length;  // bytes, a text's terminating NUL included; 0 = no text

    bool IsEmpty() const { return Length == 0; }
    friend bool operator==(const PoolRef&, const PoolRef&) = default;

    static constexpr size_t kStoredSize = 8;
    void Store(uint8_t* out) const {
        layout::PutLe32(out, Offset);
        layout::PutLe32(out + 4, Length);
    }
    static PoolRef Load(const uint8_t* in) { return {layout::Le32(in), layout::Le32(in + 4)}; }
};
static_assert(sizeof(PoolRef) == PoolRef::kStoredSize);
static_assert(offsetof(PoolRef, Offset) == 0 && offsetof(PoolRef, Length) == 4);

}  // namespace TAVRO::System::SpecialMemoryStructures
