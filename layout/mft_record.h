// NTFS FILE records and the headers of their attributes: layouts declared
// once, and the bounded parse that every reader of records calls (fixups,
// the record's checks, the walk over attributes, resident values).
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout {

struct MftRecordLayout {
    uint8_t signature[4];  // "FILE"
    uint8_t usaOffset[2];
    uint8_t usaCount[2];
    uint8_t logSequence[8];
    uint8_t sequence[2];
    uint8_t linkCount[2];
    uint8_t firstAttribute[2];
    uint8_t flags[2];
    uint8_t bytesInUse[4];
    uint8_t bytesAllocated[4];
    uint8_t baseRecord[8];
    // Records of NTFS 3.1 go on with their own number; older ones begin
    // their update sequence at 0x2A instead.
    uint8_t nextAttributeId[2];
    uint8_t pad[2];
    uint8_t number[4];
};
static_assert(offsetof(MftRecordLayout, usaOffset) == 0x04);
static_assert(offsetof(MftRecordLayout, usaCount) == 0x06);
static_assert(offsetof(MftRecordLayout, firstAttribute) == 0x14);
static_assert(offsetof(MftRecordLayout, flags) == 0x16);
static_assert(offsetof(MftRecordLayout, bytesInUse) == 0x18);
static_assert(offsetof(MftRecordLayout, bytesAllocated) == 0x1C);
static_assert(offsetof(MftRecordLayout, baseRecord) == 0x20);
static_assert(offsetof(MftRecordLayout, number) == 0x2C && sizeof(MftRecordLayout) == 0x30);

inline constexpr uint32_t kMftSignature = 0x454C4946;  // "FILE"
// The mark a record carries once the file system or its checker found it
// damaged (most often a write torn between two sectors).
inline constexpr uint32_t kMftBadSignature = 0x44414142;  // "BAAD"
// Every field up to the bytes in use lies below this.
inline constexpr size_t kMftHeaderMin = offsetof(MftRecordLayout, bytesAllocated);
inline constexpr uint16_t kMftInUse = 0x01;
inline constexpr uint16_t kMftDirectory = 0x02;
// The update sequence covers 512-byte strides whatever the sector size.
inline constexpr size_t kMftUsaStride = 512;
// A file reference: a 48-bit record number under a 16-bit sequence number.
inline constexpr uint64_t kMftRecordNumberMask = 0x0000FFFFFFFFFFFFull;
inline constexpr uint32_t kMftRootFolderRecord = 5;

struct AttrHeaderLayout {
    uint8_t type[4];
    uint8_t length[4];
    uint8_t nonResident;
    uint8_t nameLength;
    uint8_t nameOffset[2];
    uint8_t flags[2];
    uint8_t id[2];  // the instance an $ATTRIBUTE_LIST entry names
};
static_assert(sizeof(AttrHeaderLayout) == 0x10);
static_assert(offsetof(AttrHeaderLayout, length) == 0x04 &&
              offsetof(AttrHeaderLayout, nonResident) == 0x08);
static_assert(offsetof(AttrHeaderLayout, nameLength) == 0x09 &&
              offsetof(AttrHeaderLayout, flags) == 0x0C);
static_assert(offsetof(AttrHeaderLayout, id) == 0x0E);
inline constexpr uint16_t kAttrFlagCompressed = 0x0001;
inline constexpr uint16_t kAttrFlagSparse = 0x8000;

struct ResidentAttrLayout {
    AttrHeaderLayout header;
    uint8_t valueLength[4];
    uint8_t valueOffset[2];
    uint8_t indexed;
    uint8_t pad;
};
static_assert(offsetof(ResidentAttrLayout, valueLength) == 0x10);
static_assert(offsetof(ResidentAttrLayout, valueOffset) == 0x14);
static_assert(sizeof(ResidentAttrLayout) == 0x18);

struct NonResidentAttrLayout {
    AttrHeaderLayout header;
    uint8_t lowestVcn[8];
    uint8_t highestVcn[8];
    uint8_t pairsOffset[2];
    uint8_t compressionUnit;
    uint8_t pad[5];
    uint8_t allocatedSize[8];
    uint8_t dataSize[8];
    uint8_t initializedSize[8];
};
static_assert(offsetof(NonResidentAttrLayout, lowestVcn) == 0x10);
static_assert(offsetof(NonResidentAttrLayout, highestVcn) == 0x18);
static_assert(offsetof(NonResidentAttrLayout, pairsOffset) == 0x20);
static_assert(offsetof(NonResidentAttrLayout, compressionUnit) == 0x22);
static_assert(offsetof(NonResidentAttrLayout, allocatedSize) == 0x28);
static_assert(offsetof(NonResidentAttrLayout, dataSize) == 0x30);
static_assert(offsetof(NonResidentAttrLayout, initializedSize) == 0x38);
static_assert(sizeof(NonResidentAttrLayout) == 0x40);

// The fixed fields of a $STANDARD_INFORMATION value that every NTFS version
// writes: four times, each a FILETIME (100 ns since 1601).
struct StandardInformationLayout {
    uint8_t created[8];
    uint8_t modified[8];
    uint8_t mftChanged[8];
    uint8_t accessed[8];
};
static_assert(offsetof(StandardInformationLayout, created) == 0x00 &&
              offsetof(StandardInformationLayout, modified) == 0x08);
static_assert(offsetof(StandardInformationLayout, mftChanged) == 0x10 &&
              sizeof(StandardInformationLayout) == 0x20);

// The value of a $FILE_NAME attribute.
struct FileNameLayout {
    uint8_t parent[8];
    uint8_t created[8];
    uint8_t modified[8];
    uint8_t mftChanged[8];
    uint8_t accessed[8];
    uint8_t allocatedSize[8];
    uint8_t dataSize[8];
    uint8_t flags[4];
    uint8_t reparse[4];
    uint8_t nameLength;
    uint8_t nameSpace;
};
static_assert(offsetof(FileNameLayout, created) == 0x08 &&
              offsetof(FileNameLayout, modified) == 0x10);
static_assert(offsetof(FileNameLayout, mftChanged) == 0x18 &&
              offsetof(FileNameLayout, accessed) == 0x20);
static_assert(offsetof(FileNameLayout, nameLength) == 0x40 && sizeof(FileNameLayout) == 0x42);
static_assert(offsetof(FileNameLayout, flags) == 0x38);
// Of the flags: the named file has an index of file names, that is, it is a
// folder. A folder's index entries carry it for the folders it holds.
inline constexpr uint32_t kFileNameIsFolder = 0x10000000;
// The name's UTF-16 units follow the fixed fields.
inline constexpr size_t kFileNameNameOffset = sizeof(FileNameLayout);
// The short name written beside a long one.
inline constexpr uint8_t kFileNameSpaceDos = 2;

// One entry of an $ATTRIBUTE_LIST value.
struct AttrListEntryLayout {
    uint8_t type[4];
    uint8_t length[2];
    uint8_t nameLength;
    uint8_t nameOffset;
    uint8_t startVcn[8];
    uint8_t reference[8];
    uint8_t id[2];
};
static_assert(offsetof(AttrListEntryLayout, length) == 0x04 &&
              offsetof(AttrListEntryLayout, nameLength) == 0x06);
static_assert(offsetof(AttrListEntryLayout, startVcn) == 0x08 &&
              offsetof(AttrListEntryLayout, reference) == 0x10);
static_assert(offsetof(AttrListEntryLayout, id) == 0x18 && sizeof(AttrListEntryLayout) == 26);

inline constexpr uint32_t kAttrEnd = 0xFFFFFFFF;
inline constexpr uint32_t kAttrStandardInformation = 0x10;
inline constexpr uint32_t kAttrAttributeList = 0x20;
inline constexpr uint32_t kAttrFileName = 0x30;
inline constexpr uint32_t kAttrVolumeName = 0x60;
inline constexpr uint32_t kAttrData = 0x80;

// The header fields of a record; false when the bytes cannot hold them.
struct MftRecordHeader {
    uint32_t signature = 0;
    uint16_t usaOffset = 0, usaCount = 0, firstAttribute = 0, flags = 0;
    uint32_t bytesInUse = 0, bytesAllocated = 0;
};
bool ParseMftRecordHeader(const uint8_t* record, size_t size, MftRecordHeader& out);

// The update sequence of a block written stride by stride (a FILE record,
// an INDX block): its first entry is the sequence number, which the disk
// holds in the last two bytes of every 512-byte stride, and each entry
// after it is the true value of those bytes in one stride. A write torn
// between sectors leaves a stride whose end holds another number. Both
// kinds of block keep the array's offset and count at 0x04 and 0x06.
struct UpdateSequence {
    size_t offset = 0;  // rounded down to an even byte
    size_t count = 0;   // the sequence number and one entry per stride
    size_t Strides() const { return count > 1 ? count - 1 : 0; }
};
// The array of a block of `size` bytes; false when it begins among the
// block's fixed fields (below `headerEnd`) or does not fit in the block.
bool ReadUpdateSequence(const uint8_t* block, size_t size, size_t headerEnd, UpdateSequence& out);
// The first of strides 1 to `strides` (no more than the array and the
// block's `size` hold) whose end does not hold the sequence number; 0 when
// each does.
size_t FirstTornStride(const uint8_t* block, size_t size, const UpdateSequence& us, size_t strides);
// Writes the array's entries over the ends of strides 1 to `strides` (no
// more than the array and the block's `size` hold).
void ApplyUpdateSequence(uint8_t* block, size_t size, const UpdateSequence& us, size_t strides);

// The first stride of a record as read, its fixups not applied yet, that
// holds bytes in use and whose end does not hold the update sequence
// number: the record is torn, that sector written apart from the rest (a
// write cut short leaves an older sector beside newer ones), and what it
// holds may not belong with them. 0 when none is, or when the record is no
// "FILE" record or its update sequence does not fit. Strides past the bytes
// in use hold nothing of the record's and are not judged.
size_t MftTornStride(const uint8_t* record, size_t size);

// Applies the update-sequence fixups of one record in place. The array's
// offset (rounded down to even) and count are checked against `size`; entry
// k goes over the last two bytes of the k-th stride, and the walk stops at
// the bytes in use, the record's end or the last entry. The values at the
// stride ends are not compared (a torn record is taken as it is, and
// MftTornStride tells it before); applying them twice gives the same
// record. False when the array does not fit.
bool MftApplyFixups(uint8_t* record, size_t size);
// The same, for a record whose bytes in use are not below its update
// sequence array and lie within it, or past it where its attributes reach
// their end marker inside it; false for any other. A record whose bytes in
// use lie below the array, or whose array does not fit, is left as read.
bool MftApplyFixupsInUse(uint8_t* record, size_t size);

// What came of a record marked "BAAD".
enum class MftBadMark : uint8_t {
    None,            // the record carries no such mark
    Taken,           // it checks out: fixups applied, and this copy marked "FILE"
    UpdateSequence,  // its update sequence does not cover it or does not match
    Attributes,      // its header or an attribute does not fit
};
// A record marked "BAAD" is taken when every stride end the fixups replace
// holds the update sequence number (a torn write leaves an old one) and its
// attributes run, each whole and within the bytes in use, to the end
// marker. The mark is then replaced by "FILE" in this copy (the source keeps
// it), so that every reader after this one takes the record as any other.
// A record that does not check out is left as read.
MftBadMark MftTakeBadMark(uint8_t* record, size_t size);

// Signature "FILE", an update sequence that fits, bytes in use within the
// record (or past it, where the attributes reach their end marker inside
// it) and not below the header or the update sequence, first attribute
// within the bytes in use and on a multiple of 8 bytes (attributes are
// aligned so; one elsewhere would be read from garbage): the header that
// DiagnoseMftRecord finds no fault in.
bool MftRecordIsValid(const uint8_t* record, size_t size);

// One attribute of a record, with the bytes that belong to it.
struct MftAttr {
    const uint8_t* p = nullptr;
    size_t size = 0;
    uint32_t Type() const;
    bool NonResident() const { return p[offsetof(AttrHeaderLayout, nonResident)] != 0; }
    uint8_t NameLength() const { return p[offsetof(AttrHeaderLayout, nameLength)]; }
    uint16_t Id() const;
};

// Walks the attributes of a valid record; every attribute handed out lies
// inside the record's bytes in use and carries at least its whole header
// (resident, or non-resident where its flag is anything but 0). The walk
// ends at the end marker or at the first attribute whose length does not
// fit, or is not a multiple of 8 (the next one would be read from the
// middle of another), unless the end marker follows at that length rounded
// down to 8s: the attribute is then handed out that long. An invalid
// record yields none. It is the one walk over a record's attributes: the
// diagnosis and the check of a record marked "BAAD" take each step as it
// does.
class MftAttrWalker {
public:
    MftAttrWalker(const uint8_t* record, size_t size);
    bool Next(MftAttr& out);

private:
    const uint8_t* record_;
    size_t pos_ = 0, end_ = 0;
};

// What is wrong with a FILE record, the first fault met from its header on
// through its attributes to the end marker. `at` is the byte of the record
// where it lies, `value` the figure that is wrong.
enum class MftRecordFault : uint8_t {
    None,            // whole: every attribute fits, and the end marker ends the bytes in use
    UpdateSequence,  // at: the array's offset, value: its count; it does not fit in the record
    BytesInUse,      // value: the bytes in use, past the record or below its header
    FirstAttribute,  // value: the offset, below the header, past the record or not on 8
    // at: the first attribute, where an attribute begins; value: the bytes
    // in use, which end before it.
    BytesInUseShort,
    AttributeLength,   // at: the attribute, value: its length, below its header or not in 8s
    AttributePastEnd,  // at: the attribute, reaching past the bytes in use (value)
    AttributeName,     // at: the attribute, whose name lies outside it
    AttributeValue,    // at: the resident attribute, whose value lies outside it
    NameNotResident,   // at: a $FILE_NAME marked non-resident (a name is always resident)
    EarlyEnd,          // at: the end marker, value: the bytes in use it falls short of
};
struct MftRecordDiagnosis {
    MftRecordFault fault = MftRecordFault::None;
    uint32_t at = 0, value = 0;
    // DiagnoseMftRecordFor: the attribute was reached, whole, at byte `at`.
    bool found = false;
    // A field that is wrong where all that the walk needs agrees, and is
    // passed over (the first met): bytes in use past the record, where the
    // attributes reach their end marker inside it (BytesInUse; taken: where
    // they end), or an attribute's length a few bytes past the end marker
    // that follows it (AttributeLength; taken: the length to the marker).
    // Also with no fault, and also in records the walker takes.
    MftRecordFault spared = MftRecordFault::None;
    uint32_t sparedAt = 0, sparedValue = 0, sparedTaken = 0;
};
// The record as read, its fixups applied where they could be; a record whose
// signature is not "FILE" is not judged (None).
MftRecordDiagnosis DiagnoseMftRecord(const uint8_t* record, size_t size);
// The same walk, judged for the first unnamed attribute of `type` (a file's
// data): what keeps it from being read. That is a fault of the header, or of
// an attribute before it that ends the walk (MftAttrWalker stops there too),
// or of the attribute itself; the other attributes' names and values are
// not its concern. No fault and not `found`: the attributes end without it.
MftRecordDiagnosis DiagnoseMftRecordFor(const uint8_t* record, size_t size, uint32_t type);

// The value of a resident attribute, checked against the attribute; false
// for a non-resident one or a value that does not fit.
bool MftResidentValue(const MftAttr& attr, const uint8_t*& value, size_t& size);

// The header fields of a non-resident attribute handed out by the walker.
struct NonResidentHeader {
    int64_t lowestVcn = 0, highestVcn = 0;
    uint16_t pairsOffset = 0;
    uint8_t compressionUnit = 0;
    uint64_t allocatedSize = 0, dataSize = 0, initializedSize = 0;
};
// False for a resident attribute or one too short for the header.
bool ParseNonResidentHeader(const MftAttr& attr, NonResidentHeader& out);

// The fields of one $ATTRIBUTE_LIST entry.
struct AttrListEntry {
    uint32_t type = 0;
    uint16_t length = 0;
    uint8_t nameLength = 0, nameOffset = 0;
    int64_t startVcn = 0;
    uint64_t reference = 0;
    uint16_t id = 0;
    uint64_t Record() const { return reference & kMftRecordNumberMask; }
};
// The entry at `pos` of a list value of `size` bytes; false when the bytes
// left cannot hold a whole entry or its length is below the fixed fields or
// beyond the bytes left (which ends a walk over the list).
bool ParseAttrListEntry(const uint8_t* value, size_t size, size_t pos, AttrListEntry& out);

}  // namespace layout
