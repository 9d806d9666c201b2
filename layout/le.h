// Little-endian field access for every stored layout of the tree: disk
// structures, the format database, the found-file store. Independent of the
// host's byte order and of alignment. This folder is the lowest layer: it
// includes nothing but the standard library, so every other layer may use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout {

// Raw reads and writes, for fields whose bytes the caller has checked.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) {
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}
inline int64_t LeI64(const uint8_t* p) { return static_cast<int64_t>(Le64(p)); }

inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, static_cast<uint16_t>(v));
    PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void PutLe64(uint8_t* p, uint64_t v) {
    PutLe32(p, static_cast<uint32_t>(v));
    PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A bounded view of bytes read from outside. A field that does not lie
// wholly inside the view reads as 0, so a parser over a short or damaged
// buffer sees zeros (which its own checks refuse) and never reads past it.
class LeView {
public:
    constexpr LeView(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    constexpr size_t size() const { return size_; }
    constexpr const uint8_t* data() const { return data_; }
    // True when `count` bytes from `offset` lie inside the view (overflow-safe).
    constexpr bool Has(size_t offset, size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    uint8_t U8(size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
    uint16_t U16(size_t offset) const { return Has(offset, 2) ? Le16(data_ + offset) : 0; }
    uint32_t U32(size_t offset) const { return Has(offset, 4) ? Le32(data_ + offset) : 0; }
    uint64_t U64(size_t offset) const { return Has(offset, 8) ? Le64(data_ + offset) : 0; }
    int8_t I8(size_t offset) const { return static_cast<int8_t>(U8(offset)); }
    // The bytes from `offset`, or nullptr when `count` of them do not fit.
    const uint8_t* At(size_t offset, size_t count) const {
        return Has(offset, count) ? data_ + offset : nullptr;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

inline bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace layout
