// FILE records as both disk engines use them: the attribute search, and the
// $FILE_NAME and $ATTRIBUTE_LIST readers, over layout's fixups, checks and
// bounded attribute walk. All work on (pointer, size) and check every field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/ntfs/nt_fault.h"
#include "layout/mft_record.h"
#include "platform/win32/types.h"

struct RecoverOutcome;

// Filter and output of an extraction (the lowest-VCN filter is used by the
// attribute search).
struct VZ_ExtractParams {
    int32_t delta = 0;
    int64_t lowestVcnFilter = -1;
    HANDLE outputFile = nullptr;
    uint32_t bufferSize = 16;
    // What a value written to a file with damage came out as; may be NULL.
    RecoverOutcome* outcome = nullptr;
    // The value is a recovered file's own data (VZ_Drive only): just before
    // its runs are read, its clusters are judged by the volume's bitmap and
    // by what the volume's other records claim (nt_cluster_claims.h), as a
    // deleted file's (`deletedFile`) or a live one's. `record` is the
    // number of the file's record (UINT64_MAX where it is not known). When
    // every cluster of a deleted file belongs to other files now or was
    // written again since, nothing of it is read and the extraction sets
    // `overwritten`.
    bool recovered = false;
    bool deletedFile = false;
    bool overwritten = false;
    uint64_t record = UINT64_MAX;
};

constexpr size_t kNtAttrSearchRoom = 50;
// Chosen value meaning: the type lives only in extents named by the list.
inline uint8_t* const kNtChosenInList = reinterpret_cast<uint8_t*>(uintptr_t(0xFFFFFFFF));

struct NtAttrSearch {
    uint8_t* attributeList = nullptr;
    uint8_t* found[kNtAttrSearchRoom] = {};
    uint32_t count = 0;
    uint8_t* chosen = nullptr;
    // More attributes of the type than the room: those past it are not
    // collected, and the choice is made among the first ones.
    bool overflow = false;
    // The attributes of the type met, those not collected too.
    uint32_t met = 0;
    // Bytes of each found attribute (and of the list) inside the record.
    uint32_t foundSize[kNtAttrSearchRoom] = {};
    uint32_t attributeListSize = 0;
    uint32_t chosenSize = 0;
};

// Collects the attributes of `type` (and the record's $ATTRIBUTE_LIST).
void NtFindAttributesIn(uint8_t* record, size_t recordSize, uint32_t type, NtAttrSearch* search,
                        const VZ_ExtractParams* filter);
// Chooses one among those collected: the first unnamed stream for $DATA,
// the second of two or more $FILE_NAMEs, else the first. Returns the chosen
// pointer, kNtChosenInList, or NULL.
uint8_t* NtSelectAttributeIn(NtAttrSearch* search, uint32_t type);

// Results of the $FILE_NAME readers, tested in this order.
constexpr uintptr_t kNtNotFileRecord = 0xFFFFFFFF;
constexpr uintptr_t kNtAttrNotFound = 1;
constexpr uintptr_t kNtAttrNonResident = 0;

// Room for a whole UTF-8 name of 255 UTF-16 units, plus the NUL.
constexpr size_t kNtNameBufferSize = 768;
// The engines' name buffers: 500 bytes of name and the NUL.
constexpr size_t kNtEngineNameSize = 501;

// The value of the first fitting attribute of `type`: a DOS $FILE_NAME is
// passed over when another $FILE_NAME follows it. Returns the value pointer
// (valueSize set) or one of the three results above. With `name`, the
// $FILE_NAME's name is converted to UTF-8 into a buffer of nameSize bytes.
uintptr_t NtGetFileNameIn(const uint8_t* record, size_t recordSize, uint32_t type, char* name,
                          size_t nameSize, size_t* valueSize = nullptr);

// UTF-16LE (as stored) to UTF-8; unpaired surrogates become U+FFFD. Returns
// the bytes written (always NUL-terminated); a name that does not fit is cut
// on a character boundary.
size_t NtUtf16ToUtf8(const uint8_t* utf16le, size_t units, char* out, size_t outSize);

// A $FILE_NAME value that is long enough for its name.
bool NtFileNameValueValid(const uint8_t* value, size_t size);

// The resident $FILE_NAME value (valueSize set) whose attribute carries the
// id an $ATTRIBUTE_LIST entry names, in a valid record; NULL when none.
const uint8_t* NtFileNameById(const uint8_t* record, size_t recordSize, uint16_t id,
                              size_t& valueSize);

// The number a record gives itself in its header (records of NTFS 3.1 carry
// it before their update sequence); UINT64_MAX when the header holds none.
uint64_t NtRecordOwnNumber(const uint8_t* record, size_t size);

// Whether the record numbered `number`, named by the $ATTRIBUTE_LIST of
// record `base`, still holds attributes of that file: it is the base record
// itself, or an extension record whose base reference names the base. A
// record freed with a deleted file may since hold another file's attributes.
// With `base` UINT64_MAX (not known) any record is taken.
bool NtExtentBelongsTo(const uint8_t* record, size_t size, uint64_t number, uint64_t base);

// Why a record (`size` bytes, as read or already prepared) gives no file
// data: its signature is not "FILE", or the record's diagnosis for its
// unnamed $DATA (layout::DiagnoseMftRecordFor) finds a fault of its header,
// of an attribute header before the $DATA, or of the $DATA's own, or its
// attributes end without one. Its fixups are applied in place where they
// fit. A record whose unnamed $DATA comes after as many named ones as the
// attribute search has room for gives none either (TooManyData). None when
// the record gives the $DATA whole (whose sizes and runs the extraction
// judges).
NtFault NtRecordDataFault(uint8_t* record, size_t size);

// TooManyData when a search for a record's $DATA attributes filled its room
// with named streams, so that the unnamed one, if any, is not among those
// collected; none otherwise.
NtFault NtDataSearchFault(const NtAttrSearch& search);

// A record the record search found, as both engines take it from the bytes
// they read: its fixups applied, a header the walk over its attributes can
// go by, and not a folder's. False for any other.
bool NtTakeFoundRecord(uint8_t* record, size_t size);

// One entry of an $ATTRIBUTE_LIST value.
struct NtAttrListEntry {
    uint32_t type = 0;
    uint8_t nameLength = 0;
    int64_t startVcn = 0;
    uint64_t record = 0;  // 48-bit record number
    uint16_t id = 0;
    uint8_t raw[32] = {};
};

// An entry as a walk kept it: its first 32 bytes (`raw`), whole in their
// fixed fields. An entry with a name (an index's "$I30") is longer than
// those bytes, so they are read as they stand, not walked again.
NtAttrListEntry NtCollectedEntry(const uint8_t* raw);

// Walks the entries of a list value; an entry shorter than the minimum or
// longer than the bytes left ends the walk.
class NtAttrListWalker {
public:
    NtAttrListWalker(const uint8_t* value, size_t size) : value_(value), size_(size) {}
    bool Next(NtAttrListEntry& out);
    // Once Next has returned false: whether the walk stopped short of the
    // list's end at an entry that is not there whole (the bytes left are
    // not all zeros), which is then at Position(), its length field
    // (0 when the bytes left cannot hold it) at BrokenLength().
    bool EndedEarly() const;
    size_t Position() const { return pos_; }
    uint16_t BrokenLength() const;

private:
    const uint8_t* value_;
    size_t size_, pos_ = 0;
};
