// The NTFS records that the disk engines and the scans pass around.
#pragma once

#include <cstdint>

#include "disk/ntfs/extract_core.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/runlist.h"
#include "platform/win32/types.h"

struct RecoverOutcome;
struct ThreadStatus;

// Extraction flags.
constexpr uint8_t OA_GET_ATTRIBUTE_INFO =
    0x08;                                   // the chosen attribute's header instead of its value
constexpr uint8_t OA_GET_DATA_SIZE = 0x10;  // the value's size without reading it

// Where VZ_Drive::NtReadRecordAt reads.
struct NtRecordLocator {
    uint64_t value;      // a byte position from the partition start, or a record number
    uint8_t isPosition;  // set: value is a byte position
    // Set by the read: the record's first torn stride (layout::MftTornStride), 0 none.
    uint32_t tornStride = 0;
};

struct NtRecoverRequest {
    const char* fileName;
    const char* destinationFolder;
    uint32_t recordNumber;
    uint64_t rawPosition;  // byte offset of the sector holding a record found by position
    int32_t delta;         // the record's byte offset inside that sector
    uint32_t bufferSize;   // sectors per read
    uint8_t intoMemory;
    uint8_t byPosition;  // set: the record is read at rawPosition + delta, else by its number
    RecoverOutcome* outcome = nullptr;     // what the file came out as; may be NULL
    const ThreadStatus* status = nullptr;  // where its information lines go; may be NULL
};

struct NtExtractJob {
    NtRunlistElement* runlist;
    uint8_t* cursor;    // memory output, or NULL
    int64_t remaining;  // bytes of the value still to produce
    uint32_t compressionUnit;
    uint32_t bufferSize;  // sectors per read
    HANDLE outputFile;    // NULL = memory
    // Bytes from here on read as zeros (the attribute's initialized size).
    int64_t initialized;
    // Room left at the cursor.
    uint64_t cursorRoom;
    // What a file written with damage came out as; may be NULL.
    RecoverOutcome* outcome = nullptr;
    // What stopped a value that was not read, where the outcome does not
    // tell it (a value kept with damage is told there); Ok otherwise.
    NtExtractStatus status = NtExtractStatus::Ok;
};

// Largest $ATTRIBUTE_LIST value read. NTFS keeps a list far smaller (one
// entry per attribute of a file, each a few dozen bytes).
constexpr uint64_t kNtMaxAttrListBytes = uint64_t(4) << 20;

// Extents of one attribute named by a list (a very fragmented file needs many).
constexpr uint32_t kNtAttrListRoom = 1024;

struct NtAttrListEntries {
    uint8_t entries[kNtAttrListRoom][32];
    uint32_t count;
    int64_t dataSize;
    // More matching entries than the room: the list is refused.
    bool overflow;
    // The walk stopped at a broken entry: the entries after it are not
    // among those collected.
    bool truncated;
};

// Record numbers of the listing's tree reach 32 bits; a reference above that
// is damaged.
inline bool NtRecordNumberFits(uint64_t number) { return number < 0xFFFFFFF0ull; }
