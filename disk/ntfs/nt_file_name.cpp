#include "disk/ntfs/nt_file_name.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "disk/ntfs/nt_types.h"
#include "disk/source/vz_drive.h"

using namespace ntfs;

namespace {

void Keep(const uint8_t* value, size_t size, NtFileNameValue& out) {
    out.size = std::min(size, sizeof out.bytes);
    std::memcpy(out.bytes, value, out.size);
}

// The $FILE_NAME that the $ATTRIBUTE_LIST of a base record places in its
// extension records: a long name before a DOS name.
bool FromExtensions(VZ_Drive& drive, uint8_t* record, uint64_t number, NtFileNameValue& out) {
    const size_t R = size_t(drive.MftRecordSize);
    NtAttrSearch search;
    NtFindAttributesIn(record, R, kTypeAttributeList, &search, nullptr);
    if (!search.attributeList) return false;
    std::unique_ptr<NtAttrListEntries> list(new (std::nothrow) NtAttrListEntries{});
    if (!list || !drive.NtCollectAttributeList(record, kTypeFileName, list.get())) return false;
    NtFileNameValue dos;
    for (uint32_t i = 0; i < list->count && !out.size; ++i) {
        NtAttrListWalker walker(list->entries[i], sizeof list->entries[i]);
        NtAttrListEntry e;
        if (!walker.Next(e) || e.record == number || !NtRecordNumberFits(e.record)) continue;
        const uint8_t* extension = drive.NtGetMftRecord(uint32_t(e.record));
        if (!extension || !NtIsExtensionRecord(extension, R)) continue;
        const uint64_t base = Le64(extension + kRecBaseRecord) & kRecordNumberMask;
        size_t size = 0;
        const uint8_t* value = NtFileNameById(extension, R, e.id, size);
        if (!value || (number != UINT64_MAX && base != number)) continue;
        if (value[kFnNamespace] != kNamespaceDos)
            Keep(value, size, out);
        else if (!dos.size)
            Keep(value, size, dos);
    }
    if (!out.size) out = dos;
    return out.size != 0;
}

}  // namespace

bool NtIsExtensionRecord(const uint8_t* record, size_t size) {
    return size >= kRecBaseRecord + 8 && Le64(record + kRecBaseRecord) != 0;
}

bool NtFindFileName(VZ_Drive& drive, uint8_t* record, uint64_t number, NtFileNameValue& out,
                    char* name, size_t nameSize) {
    const size_t R = size_t(drive.MftRecordSize > 0 ? drive.MftRecordSize : 0);
    out.size = 0;
    if (name && nameSize) name[0] = 0;
    size_t size = 0;
    const uintptr_t v = NtGetFileNameIn(record, R, kTypeFileName, nullptr, 0, &size);
    if (v != kNtNotFileRecord && v > 1)
        Keep(reinterpret_cast<const uint8_t*>(v), size, out);
    else if (v != kNtAttrNotFound || !FromExtensions(drive, record, number, out))
        return false;
    if (name) NtUtf16ToUtf8(out.bytes + kFnName, out.bytes[kFnNameLength], name, nameSize);
    return true;
}
