// Builds the two files of a format database byte by byte, independently of
// the store, so tests can compare the store's output with them and write
// databases (also damaged ones) for the readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testdb {

// Offsets of the fields inside a 72-byte record.
enum Field : uint32_t {
    // Each text or byte field is an 8-byte reference holding a little-endian offset into the pool
    // and then a length. Offset, MaxSize and Index are 4-byte numbers, and Selected is one byte
    // followed by three unused ones.
    kName = 0,
    kExtension = 8,
    kSignature = 16,
    kOffset = 24,
    kSizeFromFile = 28,
    kFooter = 36,
    kMaxSize = 44,
    kIndex = 48,
    kSelected = 52,
    kCheckUps = 56,
    kGroup = 64,
};

inline constexpr uint32_t kSlots = 1000;
inline constexpr uint32_t kRecordSize = 72;
// 4 + 1000 × 72 = 72004. The table always holds a 4-byte count and all 1000 slots, whatever the
// count is.
inline constexpr size_t kTableSize = 4 + kSlots * kRecordSize;

// The members are in the order the tests use in brace initialisers, so a trailing member such as
// selected can only be set by giving every member before it.
struct Format {
    std::string name{};
    std::string extension{};
    std::vector<uint8_t> signature{};
    int32_t offset = 0;
    std::string sizeScript{};
    std::vector<uint8_t> footer{};
    int32_t maxSize = 0;
    std::string checkUps{};
    std::string group{};
    uint8_t selected = 0;
};

// Least significant byte first: 1000 becomes E8 03 00 00. Get32 reads back in the same order.
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

class Builder {
public:
    // The table starts all zero, so unused slots and empty references stay {0,0}.
    Builder() : table_(kTableSize, 0) {}

    // Appends a record in the next slot; its pool entries follow in the order
    // the editor stores them (name, extension, signature, size script,
    // footer, check-ups, group).
    Builder& Add(const Format& f) {
        // The current count is the slot written next, and the count then goes up by one. After
        // SetCount, the next Add writes at that new count.
        const uint32_t slot = Get32(table_, 0);
        PutText(slot, kName, f.name);
        PutText(slot, kExtension, f.extension);
        PutBytes(slot, kSignature, f.signature);
        Put32(table_, At(slot, kOffset), static_cast<uint32_t>(f.offset));
        PutText(slot, kSizeFromFile, f.sizeScript);
        PutBytes(slot, kFooter, f.footer);
        Put32(table_, At(slot, kMaxSize), static_cast<uint32_t>(f.maxSize));
        // Index holds the slot's own number.
        Put32(table_, At(slot, kIndex), slot);
        table_[At(slot, kSelected)] = f.selected;
        PutText(slot, kCheckUps, f.checkUps);
        PutText(slot, kGroup, f.group);
        Put32(table_, 0, slot + 1);
        return *this;
    }

    // Direct access for damaged databases.
    Builder& SetCount(uint32_t count) {
        Put32(table_, 0, count);
        return *this;
    }
    Builder& SetRef(uint32_t slot, Field field, uint32_t offset, uint32_t length) {
        Put32(table_, At(slot, field), offset);
        Put32(table_, At(slot, field) + 4, length);
        return *this;
    }

    std::vector<uint8_t>& Table() { return table_; }
    std::vector<uint8_t>& Pool() { return pool_; }

    void WriteTo(const std::filesystem::path& folder) const {
        std::filesystem::create_directories(folder);
        Write(folder / "vzfmt.dat", table_);
        Write(folder / "vzstr.dat", pool_);
    }

    // For example, the Name field of slot 4 lies at 4 + 4 × 72 + 0 = 292.
    static size_t At(uint32_t slot, Field field) {
        return 4 + static_cast<size_t>(slot) * kRecordSize + field;
    }
    static void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

private:
    void PutText(uint32_t slot, Field field, const std::string& text) {
        // An empty text leaves its reference at {0,0} and adds nothing to the pool. Any other text
        // is stored with a NUL, so "ZIP" takes 4 bytes.
        if (text.empty()) return;
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        PutBytes(slot, field, bytes);
    }
    void PutBytes(uint32_t slot, Field field, const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return;
        // Each entry is placed at the pool's current end, so entries lie in the order they were
        // put.
        SetRef(slot, field, static_cast<uint32_t>(pool_.size()),
               static_cast<uint32_t>(bytes.size()));
        pool_.insert(pool_.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> table_;
    std::vector<uint8_t> pool_;
};

}  // namespace testdb
