/*
 * Serializes NTFS structures into byte vectors. Names become little-endian UTF-16, and each
 * attribute gets its header, name and value or mapping pairs at 8-byte aligned offsets. Record
 * packs the attributes one after another behind a FILE header, ends them with 0xFFFFFFFF and can
 * apply the update sequence fixups. References go through RecordRef, so a bare record number gains
 * the sequence number that RecordSequence gives it.
 */
#include "tests/support/ntfs_record_builder.h"

#include <cstring>

#include "layout/mft_record.h"

namespace ntfstest {

// Each code unit is written low byte first with no terminator, so u"ab" yields the four bytes 61
// 00 62 00.
Bytes Utf16(const std::u16string& s) {
    Bytes out;
    for (char16_t c : s) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

Bytes ResidentAttr(uint32_t type, const Bytes& value, const std::u16string& name) {
    // The name follows the 0x18-byte header, and the value starts on the next 8-byte boundary
    // after it. A four-character name ends at 0x20, so the value sits at 0x20; with no name the
    // value sits at 0x18.
    const size_t nameOff = 0x18, valueOff = (nameOff + name.size() * 2 + 7) & ~size_t(7);
    Bytes a((valueOff + value.size() + 7) & ~size_t(7), 0);
    Put32(a, 0, type);
    Put32(a, 4, uint32_t(a.size()));
    a[9] = uint8_t(name.size());
    Put16(a, 0x0A, uint16_t(nameOff));
    Put32(a, 0x10, uint32_t(value.size()));
    Put16(a, 0x14, uint16_t(valueOff));
    Bytes n = Utf16(name);
    if (!n.empty()) std::memcpy(a.data() + nameOff, n.data(), n.size());
    if (!value.empty()) std::memcpy(a.data() + valueOff, value.data(), value.size());
    return a;
}

Bytes NonResidentAttr(uint32_t type, const NonResidentShape& s) {
    const size_t nameOff = 0x40, pairsOff = (nameOff + s.name.size() * 2 + 7) & ~size_t(7);
    // The extra byte past the mapping pairs stays zero and ends the run list, and the whole
    // attribute is padded to a multiple of 8.
    Bytes a((pairsOff + s.pairs.size() + 1 + 7) & ~size_t(7), 0);
    Put32(a, 0, type);
    Put32(a, 4, uint32_t(a.size()));
    a[8] = 1;
    a[9] = uint8_t(s.name.size());
    Put16(a, 0x0A, uint16_t(nameOff));
    Put64(a, 0x10, uint64_t(s.lowest));
    Put64(a, 0x18, uint64_t(s.highest));
    Put16(a, 0x20, uint16_t(pairsOff));
    a[0x22] = s.compressionUnit;
    Put64(a, 0x28, s.allocated);
    Put64(a, 0x30, s.dataSize);
    Put64(a, 0x38, s.initialized);
    Bytes n = Utf16(s.name);
    if (!n.empty()) std::memcpy(a.data() + nameOff, n.data(), n.size());
    if (!s.pairs.empty()) std::memcpy(a.data() + pairsOff, s.pairs.data(), s.pairs.size());
    return a;
}

Bytes FileNameValue(uint64_t parentRef, const std::u16string& name, uint8_t nameSpace) {
    Bytes v(0x42 + name.size() * 2, 0);
    Put64(v, 0, parentRef);
    for (int i = 0; i < 4; ++i) Put64(v, 0x08 + 8 * i, 0x01D0000000000000ull + uint64_t(i));
    v[0x40] = uint8_t(name.size());
    v[0x41] = nameSpace;
    Bytes n = Utf16(name);
    if (!n.empty()) std::memcpy(v.data() + 0x42, n.data(), n.size());
    return v;
}

Bytes Record(size_t size, const std::vector<Bytes>& attrs, uint16_t flags, bool protect) {
    Bytes r(size, 0);
    Put32(r, 0, layout::kMftSignature);
    // There is one slot for the check value plus one per 512-byte stride. 1024 bytes give 3 slots,
    // so the first attribute lands at (0x30 + 6 + 7) & ~7 = 0x38.
    const uint16_t usaCount = uint16_t(size / 512 + 1);
    Put16(r, 4, 0x30);
    Put16(r, 6, usaCount);
    const size_t first = (0x30 + usaCount * 2 + 7) & ~size_t(7);
    Put16(r, 0x14, uint16_t(first));
    Put16(r, 0x16, flags);
    size_t pos = first;
    for (const auto& a : attrs) {
        if (!a.empty()) std::memcpy(r.data() + pos, a.data(), a.size());
        pos += a.size();
    }
    // The end marker occupies 8 bytes, and the used size stored at 0x18 counts them.
    Put32(r, pos, 0xFFFFFFFF);
    pos += 8;
    Put32(r, 0x18, uint32_t(pos));
    Put32(r, 0x1C, uint32_t(size));
    // The check value 0x0A0B goes into slot 0. Each stride's last two bytes move into slot k
    // before being overwritten with that value, which is the change a reader undoes.
    if (protect) {
        Put16(r, 0x30, 0x0A0B);
        for (size_t k = 1; k < usaCount; ++k) {
            std::memcpy(r.data() + 0x30 + 2 * k, r.data() + 512 * k - 2, 2);
            Put16(r, 512 * k - 2, 0x0A0B);
        }
    }
    return r;
}

Bytes Extension(uint64_t base, const std::vector<Bytes>& attrs, size_t size) {
    Bytes r = Record(size, attrs, 1, true);
    Put64(r, 0x20, RecordRef(base));
    return r;
}

// Values run from 1 to 256 and wrap every 256 records: record 255 gets 256 and record 256 gets 1.
uint16_t RecordSequence(uint64_t number) { return uint16_t((number & 0xFF) + 1); }

// A reference with any of its top 16 bits set is kept as it is. Record 5 becomes 5 | 6 << 48.
uint64_t RecordRef(uint64_t reference) {
    return reference >> 48 ? reference : reference | uint64_t(RecordSequence(reference)) << 48;
}

}  // namespace ntfstest
