// Builds NTFS FILE records and their attributes byte by byte for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace ntfstest {

using testsupport::Bytes;
using testsupport::Put16;
using testsupport::Put32;
using testsupport::Put64;

Bytes Utf16(const std::u16string& s);

// A resident attribute with an optional UTF-16 name.
Bytes ResidentAttr(uint32_t type, const Bytes& value, const std::u16string& name = u"");

struct NonResidentShape {
    int64_t lowest = 0, highest = 0;
    uint64_t allocated = 0, dataSize = 0, initialized = 0;
    uint8_t compressionUnit = 0;
    Bytes pairs;
    std::u16string name;
};

Bytes NonResidentAttr(uint32_t type, const NonResidentShape& s);

// A $FILE_NAME value.
Bytes FileNameValue(uint64_t parentRef, const std::u16string& name, uint8_t nameSpace = 1);

// A FILE record of `size` bytes holding the attributes in order; fixups are
// left unapplied (the stride ends hold their true bytes) unless `protect`.
Bytes Record(size_t size, const std::vector<Bytes>& attrs, uint16_t flags = 1,
             bool protect = false);

// A protected extension record of record `base` holding the attributes.
Bytes Extension(uint64_t base, const std::vector<Bytes>& attrs, size_t size = 1024);

// The sequence number the crafted volumes give record `number`: never 0,
// which a file reference keeps for "no number", and different from its
// neighbours', so that a reference that names the wrong use of a record
// shows.
uint16_t RecordSequence(uint64_t number);
// A file reference to record `number` as it is now; a reference whose
// sequence bits are set stays as it is.
uint64_t RecordRef(uint64_t reference);

}  // namespace ntfstest
