// The $FILE_NAMEs of a file record: in the record itself, or, for a record
// that outgrew itself (a folder of thousands of files on a used volume, a file
// in hundreds of pieces, a file of many hard links), in extension records that
// its $ATTRIBUTE_LIST names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/ntfs/ntfs_format.h"

class VZ_Drive;

// A $FILE_NAME value copied out of the record that holds it.
struct NtFileNameValue {
    uint8_t bytes[layout::kFileNameNameOffset + 255 * 2] = {};
    size_t size = 0;
    // The parent reference: the folder's record number in its low 48 bits,
    // the sequence number that record had in its high 16.
    uint64_t Parent() const { return ntfs::Le64(bytes + ntfs::kFnParentRef); }
    uint64_t Time(size_t at) const { return ntfs::Le64(bytes + at); }
};

// Whether a record is an extension of another one (its base reference is
// set): it holds attributes of that file and is no file of its own.
bool NtIsExtensionRecord(const uint8_t* record, size_t size);

// The names of a file are its $FILE_NAMEs in the Win32 or POSIX namespace (a
// file with hard links has one per link, each in its own folder), first those
// of the record itself, then those its $ATTRIBUTE_LIST places in extension
// records. A DOS name is only the short form of a long name beside it; it
// counts as a name when the file has no other.

// Name number `which` of a valid record (0: the first). `number` is the
// record's own number when it is known (an extension must name it as its
// base), else UINT64_MAX. With `name`, the name is converted to UTF-8 into
// nameSize bytes. False when there is no such readable name. Extension
// records come through the record window, which may move.
bool NtFindFileName(VZ_Drive& drive, uint8_t* record, uint64_t number, NtFileNameValue& out,
                    char* name, size_t nameSize, uint32_t which = 0);

// The parent references of all names of a record (sequence numbers
// included), in the order of their numbers; empty when it has no readable
// name. False when its attribute list is refused or damaged so that some of
// its names may not be among them (the damage is noted for its line,
// nt_record_damage.h).
bool NtFileNameParents(VZ_Drive& drive, uint8_t* record, uint64_t number,
                       std::vector<uint64_t>& parents);

// The names themselves, in the same order.
void NtFileNameValues(VZ_Drive& drive, uint8_t* record, uint64_t number,
                      std::vector<NtFileNameValue>& names);

// Whether a valid record tells of a name it may have lost: it holds a
// $FILE_NAME or an $ATTRIBUTE_LIST (which names where its names are). When
// a resident $FILE_NAME keeps its fixed part, though its name is broken,
// `parent` is set to the parent reference that part gives, else to
// UINT64_MAX.
bool NtHasNameTrace(const uint8_t* record, size_t size, uint64_t& parent);
