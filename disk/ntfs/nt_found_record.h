// What both engines' record searches make of a FILE record they found
// anywhere on a volume: the file it stands for (its name, the size of its
// data and the times of its name), or none. They read the volume in their
// own ways, but decide alike here, so that both list the same finds.
//
// A record found this way cannot lean on the volume's $MFT, which may be
// what could not be read: where the record itself names no file, the
// extension records its $ATTRIBUTE_LIST names are read where its own number
// places them beside it (the records of one run of $MFT lie in the order of
// their numbers), and taken only where they give themselves that number and
// name it as their base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The volume around a found record, as an engine reads it.
class NtFoundRecordVolume {
public:
    virtual ~NtFoundRecordVolume() = default;
    // `size` bytes from byte `at` of the volume; false when they cannot be
    // read. Bytes past the source's end may read as zeros.
    virtual bool ReadBytes(uint64_t at, uint8_t* out, size_t size) = 0;
    // Bytes per cluster of the NTFS volume the records belong to; 0 where
    // the source's clusters are not that volume's (the clusters a
    // non-resident attribute list names cannot be placed then).
    virtual uint32_t BytesPerCluster() const = 0;
};

struct NtFoundFile {
    // UTF-8: the name the record or an extension of it gives; else
    // "[record N]" (its own number), as the listing names a file whose
    // record no longer names it; else, for a record of an older NTFS, which
    // does not carry its number, "[record at byte B]".
    std::string name;
    uint64_t size = 0;  // of its unnamed $DATA
    // Of its name: the record change, modification and last access times;
    // 0 where no name was found.
    uint64_t times[3] = {};
};

// `record` (R bytes) was found at byte `position` of the volume and taken by
// NtTakeFoundRecord. False when it stands for no file of its own: an
// extension record without a name and data of its own (its base is listed
// for it), or a record whose unnamed $DATA, or that data's size, cannot be
// found. The name is cut to nameSize - 1 bytes on a character boundary.
bool NtFoundRecordFile(uint8_t* record, size_t R, uint64_t position, NtFoundRecordVolume& volume,
                       size_t nameSize, NtFoundFile& out);
