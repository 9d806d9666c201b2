// Builds the two files of a format database byte by byte, independently of
// the store, so tests can compare the store's output with them and write
// databases (also damaged ones) for the readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testdb {

// Offsets of the fields inside a 72-byte record.
enum Field : uint32_t {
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
inline constexpr size_t kTableSize = 4 + kSlots * kRecordSize;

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

class Builder {
public:
    Builder() : table_(kTableSize, 0) {}

    // Appends a record in the next slot; its pool entries follow in the order
    // the editor stores them (name, extension, signature, size script,
    // footer, check-ups, group).
    Builder& Add(const Format& f);

    // Direct access for damaged databases.
    Builder& SetCount(uint32_t count);
    Builder& SetRef(uint32_t slot, Field field, uint32_t offset, uint32_t length);

    std::vector<uint8_t>& Table() { return table_; }
    std::vector<uint8_t>& Pool() { return pool_; }

    void WriteTo(const std::filesystem::path& folder) const;

    static size_t At(uint32_t slot, Field field) {
        return 4 + static_cast<size_t>(slot) * kRecordSize + field;
    }

private:
    void PutText(uint32_t slot, Field field, const std::string& text);
    void PutBytes(uint32_t slot, Field field, const std::vector<uint8_t>& bytes);

    std::vector<uint8_t> table_;
    std::vector<uint8_t> pool_;
};

}  // namespace testdb
