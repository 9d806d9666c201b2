// The NTFS names the readers use, each taken from the one declaration of its
// layout in the layout library: FILE records, attribute headers, $FILE_NAME
// values and $ATTRIBUTE_LIST entries. Everything is little-endian and read
// field by field through layout/le.h; the readers never overlay a struct on
// disk bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/le.h"
#include "layout/mft_record.h"

namespace ntfs {

using layout::Le16;
using layout::Le32;
using layout::Le64;
using layout::LeI64;
using layout::PutLe16;
using layout::PutLe32;
using layout::PutLe64;

// FILE record header.
constexpr size_t kRecFlags = offsetof(layout::MftRecordLayout, flags);
// The folder entries that name the record's file, one per name.
constexpr size_t kRecLinkCount = offsetof(layout::MftRecordLayout, linkCount);
// 0 in a base record; in an extension record, the reference of its base.
constexpr size_t kRecBaseRecord = offsetof(layout::MftRecordLayout, baseRecord);

// Attribute header, fields of every attribute.
constexpr size_t kAttrLength = offsetof(layout::AttrHeaderLayout, length);
constexpr size_t kAttrNonResident = offsetof(layout::AttrHeaderLayout, nonResident);
constexpr size_t kAttrFlags = offsetof(layout::AttrHeaderLayout, flags);
// Fields of a non-resident attribute.
constexpr size_t kAttrLowestVcn = offsetof(layout::NonResidentAttrLayout, lowestVcn);
constexpr size_t kAttrHighestVcn = offsetof(layout::NonResidentAttrLayout, highestVcn);
constexpr size_t kAttrPairsOffset = offsetof(layout::NonResidentAttrLayout, pairsOffset);
constexpr size_t kAttrCompressionUnit = offsetof(layout::NonResidentAttrLayout, compressionUnit);
constexpr size_t kAttrAllocatedSize = offsetof(layout::NonResidentAttrLayout, allocatedSize);
constexpr size_t kAttrDataSize = offsetof(layout::NonResidentAttrLayout, dataSize);
constexpr size_t kAttrInitializedSize = offsetof(layout::NonResidentAttrLayout, initializedSize);
constexpr size_t kAttrNonResidentHeader = sizeof(layout::NonResidentAttrLayout);

// $FILE_NAME value.
constexpr size_t kFnParentRef = offsetof(layout::FileNameLayout, parent);
constexpr size_t kFnModified = offsetof(layout::FileNameLayout, modified);
constexpr size_t kFnMftChanged = offsetof(layout::FileNameLayout, mftChanged);
constexpr size_t kFnAccessed = offsetof(layout::FileNameLayout, accessed);
constexpr size_t kFnDataSize = offsetof(layout::FileNameLayout, dataSize);
constexpr size_t kFnFlags = offsetof(layout::FileNameLayout, flags);
constexpr size_t kFnNameLength = offsetof(layout::FileNameLayout, nameLength);
constexpr size_t kFnNamespace = offsetof(layout::FileNameLayout, nameSpace);

}  // namespace ntfs
