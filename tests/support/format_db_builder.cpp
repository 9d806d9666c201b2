/*
 * Builds a format database in two byte buffers. The table is a 4-byte count followed by fixed
 * 72-byte records, and the pool holds every variable-length field end to end. Add fills the next
 * free slot and appends its texts and byte strings to the pool in call order. SetCount, SetRef,
 * Table and Pool let tests overwrite any of that afterwards, and WriteTo saves both buffers as
 * vzfmt.dat and vzstr.dat.
 */
#include "tests/support/format_db_builder.h"

#include "tests/support/bytes.h"
#include "tests/support/files.h"

namespace testdb {

using testsupport::Get32;
using testsupport::Put32;

Builder& Builder::Add(const Format& f) {
    // The count in the table's first 4 bytes is also the next free slot, so a SetCount before Add
    // moves where the record lands.
    const uint32_t slot = Get32(table_, 0);
    PutText(slot, kName, f.name);
    PutText(slot, kExtension, f.extension);
    PutBytes(slot, kSignature, f.signature);
    // A negative offset is stored as its 32-bit two's-complement value.
    Put32(table_, At(slot, kOffset), static_cast<uint32_t>(f.offset));
    PutText(slot, kSizeFromFile, f.sizeScript);
    PutBytes(slot, kFooter, f.footer);
    Put32(table_, At(slot, kMaxSize), static_cast<uint32_t>(f.maxSize));
    Put32(table_, At(slot, kIndex), slot);
    table_[At(slot, kSelected)] = f.selected;
    PutText(slot, kCheckUps, f.checkUps);
    PutText(slot, kGroup, f.group);
    Put32(table_, 0, slot + 1);
    return *this;
}

Builder& Builder::SetCount(uint32_t count) {
    Put32(table_, 0, count);
    return *this;
}

// A reference is 8 bytes: the pool offset, then the length.
Builder& Builder::SetRef(uint32_t slot, Field field, uint32_t offset, uint32_t length) {
    Put32(table_, At(slot, field), offset);
    Put32(table_, At(slot, field) + 4, length);
    return *this;
}

void Builder::WriteTo(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    // The results of both writes are ignored.
    testsupport::WriteBytes(folder / "vzfmt.dat", table_);
    testsupport::WriteBytes(folder / "vzstr.dat", pool_);
}

void Builder::PutText(uint32_t slot, Field field, const std::string& text) {
    // Empty text leaves the reference at 0/0 and adds nothing to the pool. Other text is stored
    // with a trailing NUL counted in its length, so "jpg" takes 4 bytes.
    if (text.empty()) return;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    PutBytes(slot, field, bytes);
}

void Builder::PutBytes(uint32_t slot, Field field, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    // The offset is the pool size before the append, so entries follow each other in the order
    // they are put.
    SetRef(slot, field, static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(bytes.size()));
    pool_.insert(pool_.end(), bytes.begin(), bytes.end());
}

}  // namespace testdb
