// The $FILE_NAME of a file record: in the record itself, or, for a record
// that outgrew itself (a folder of thousands of files on a used volume, a file
// in hundreds of pieces), in an extension record that its $ATTRIBUTE_LIST
// names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/ntfs/ntfs_format.h"

class VZ_Drive;

// A $FILE_NAME value copied out of the record that holds it.
struct NtFileNameValue {
    uint8_t bytes[ntfs::kFnName + 255 * 2] = {};
    size_t size = 0;
    uint64_t Parent() const {
        return ntfs::Le64(bytes + ntfs::kFnParentRef) & ntfs::kRecordNumberMask;
    }
    uint64_t Time(size_t at) const { return ntfs::Le64(bytes + at); }
};

// Whether a record is an extension of another one (its base reference is
// set): it holds attributes of that file and is no file of its own.
bool NtIsExtensionRecord(const uint8_t* record, size_t size);

// The $FILE_NAME that the readers take from a valid record (NtGetFileNameIn);
// when the record holds none, the one that its $ATTRIBUTE_LIST places in an
// extension record (a long name before a DOS name). `number` is the record's
// own number when it is known (the extension must name it as its base), else
// UINT64_MAX. With `name`, the name is converted to UTF-8 into nameSize bytes.
// False when no readable $FILE_NAME is found. Extension records come through
// the record window, which may move.
bool NtFindFileName(VZ_Drive& drive, uint8_t* record, uint64_t number, NtFileNameValue& out,
                    char* name, size_t nameSize);
