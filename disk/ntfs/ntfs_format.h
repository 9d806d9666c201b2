// On-disk layout of the NTFS structures the readers touch: FILE records,
// attribute headers, $FILE_NAME values and $ATTRIBUTE_LIST entries.
// Everything is little-endian and read field by field; the readers never
// overlay a struct on disk bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ntfs {

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32); }
inline int64_t LeI64(const uint8_t* p) { return static_cast<int64_t>(Le64(p)); }
inline void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutLe64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// FILE record header.
constexpr uint32_t kFileSignature = 0x454C4946; // "FILE"
constexpr size_t kRecUsaOffset = 0x04;
constexpr size_t kRecUsaCount = 0x06;
constexpr size_t kRecFirstAttr = 0x14;
constexpr size_t kRecFlags = 0x16;
constexpr size_t kRecBytesInUse = 0x18;
constexpr size_t kRecHeaderMin = 0x1C; // every field above lies below this
// 0 in a base record; in an extension record, the reference of its base.
constexpr size_t kRecBaseRecord = 0x20;
constexpr uint16_t kRecInUse = 0x01;
constexpr uint16_t kRecDirectory = 0x02;
// The update sequence covers 512-byte strides whatever the sector size.
constexpr size_t kUsaStride = 512;

// Attribute header, fields of every attribute.
constexpr size_t kAttrType = 0x00;
constexpr size_t kAttrLength = 0x04;
constexpr size_t kAttrNonResident = 0x08;
constexpr size_t kAttrNameLength = 0x09;
constexpr size_t kAttrNameOffset = 0x0A;
constexpr size_t kAttrFlags = 0x0C;
constexpr size_t kAttrInstance = 0x0E; // the id an $ATTRIBUTE_LIST entry names
constexpr size_t kAttrHeaderMin = 0x10;
constexpr uint16_t kAttrFlagCompressed = 0x0001;
constexpr uint16_t kAttrFlagSparse = 0x8000;
// Fields of a resident attribute.
constexpr size_t kAttrValueLength = 0x10;
constexpr size_t kAttrValueOffset = 0x14;
constexpr size_t kAttrResidentHeader = 0x18;
// Fields of a non-resident attribute.
constexpr size_t kAttrLowestVcn = 0x10;
constexpr size_t kAttrHighestVcn = 0x18;
constexpr size_t kAttrPairsOffset = 0x20;
constexpr size_t kAttrCompressionUnit = 0x22;
constexpr size_t kAttrAllocatedSize = 0x28;
constexpr size_t kAttrDataSize = 0x30;
constexpr size_t kAttrInitializedSize = 0x38;
constexpr size_t kAttrNonResidentHeader = 0x40;

constexpr uint32_t kTypeAttributeList = 0x20;
constexpr uint32_t kTypeFileName = 0x30;
constexpr uint32_t kTypeData = 0x80;
constexpr uint32_t kTypeEnd = 0xFFFFFFFF;

// $FILE_NAME value (published layout).
constexpr size_t kFnParentRef = 0x00;
constexpr size_t kFnCreated = 0x08;
constexpr size_t kFnModified = 0x10;
constexpr size_t kFnMftChanged = 0x18;
constexpr size_t kFnAccessed = 0x20;
constexpr size_t kFnNameLength = 0x40;
constexpr size_t kFnNamespace = 0x41;
constexpr size_t kFnName = 0x42;
constexpr uint8_t kNamespaceDos = 2;

// $ATTRIBUTE_LIST entry.
constexpr size_t kAlType = 0x00;
constexpr size_t kAlLength = 0x04;
constexpr size_t kAlNameLength = 0x06;
constexpr size_t kAlNameOffset = 0x07;
constexpr size_t kAlStartVcn = 0x08;
constexpr size_t kAlReference = 0x10;
constexpr size_t kAlId = 0x18;
constexpr size_t kAlMinLength = 26;

// File references carry a 48-bit record number and a 16-bit sequence.
constexpr uint64_t kRecordNumberMask = 0x0000FFFFFFFFFFFFull;

constexpr uint32_t kRootFolderRecord = 5;

} // namespace ntfs
