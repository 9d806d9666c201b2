// Byte buffers that tests write field by field: little-endian values at an
// offset, as every stored layout of the tree keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout/le.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) { layout::PutLe16(b.data() + at, v); }
inline void Put32(Bytes& b, size_t at, uint32_t v) { layout::PutLe32(b.data() + at, v); }
inline void Put64(Bytes& b, size_t at, uint64_t v) { layout::PutLe64(b.data() + at, v); }
inline uint16_t Get16(const Bytes& b, size_t at) { return layout::Le16(b.data() + at); }
inline uint32_t Get32(const Bytes& b, size_t at) { return layout::Le32(b.data() + at); }
inline uint64_t Get64(const Bytes& b, size_t at) { return layout::Le64(b.data() + at); }

}  // namespace testsupport
