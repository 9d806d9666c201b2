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

// A $FILE_NAME value that names something: long enough for its name, and a
// name of at least one character (an empty one is a damaged length).
bool Readable(const uint8_t* value, size_t size) {
    return NtFileNameValueValid(value, size) && value[kFnNameLength] != 0;
}

// Hands the names of a record to `take(value, size)` in their order, until it
// returns false. A DOS name is held back and handed on only when no other
// name comes.
template <typename Take>
void ForEachName(VZ_Drive& drive, uint8_t* record, uint64_t number, Take take) {
    const size_t R = size_t(drive.MftRecordSize > 0 ? drive.MftRecordSize : 0);
    if (!layout::MftRecordIsValid(record, R)) return;
    NtFileNameValue dos;
    bool named = false, listed = false;
    auto offer = [&](const uint8_t* value, size_t size) {
        if (value[kFnNamespace] == layout::kFileNameSpaceDos) {
            if (!dos.size) Keep(value, size, dos);
            return true;
        }
        named = true;
        return take(value, size);
    };
    layout::MftAttrWalker walker(record, R);
    layout::MftAttr a;
    while (walker.Next(a)) {
        const uint32_t type = a.Type();
        if (type == layout::kAttrAttributeList) listed = true;
        // A record keeps its attributes in the order of their types: no
        // name follows a later type.
        if (type > layout::kAttrFileName) break;
        const uint8_t* value = nullptr;
        size_t size = 0;
        if (type != layout::kAttrFileName || !layout::MftResidentValue(a, value, size) ||
            !Readable(value, size))
            continue;
        if (!offer(value, size)) return;
    }
    if (listed) {
        std::unique_ptr<NtAttrListEntries> list(new (std::nothrow) NtAttrListEntries{});
        if (list && drive.NtCollectAttributeList(record, layout::kAttrFileName, list.get())) {
            // `record` may lie in the record window, which moves from here on.
            for (uint32_t i = 0; i < list->count; ++i) {
                NtAttrListWalker entries(list->entries[i], sizeof list->entries[i]);
                NtAttrListEntry e;
                // Entries that point at the record itself were walked above.
                if (!entries.Next(e) || e.record == number || !NtRecordNumberFits(e.record))
                    continue;
                const uint8_t* extension = drive.NtGetMftRecord(uint32_t(e.record));
                if (!extension || !NtIsExtensionRecord(extension, R)) continue;
                const uint64_t base =
                    Le64(extension + kRecBaseRecord) & layout::kMftRecordNumberMask;
                if (number != UINT64_MAX && base != number) continue;
                size_t size = 0;
                const uint8_t* value = NtFileNameById(extension, R, e.id, size);
                if (!value || !Readable(value, size)) continue;
                if (!offer(value, size)) return;
            }
        }
    }
    if (!named && dos.size) take(dos.bytes, dos.size);
}

}  // namespace

bool NtIsExtensionRecord(const uint8_t* record, size_t size) {
    return size >= kRecBaseRecord + 8 && Le64(record + kRecBaseRecord) != 0;
}

bool NtFindFileName(VZ_Drive& drive, uint8_t* record, uint64_t number, NtFileNameValue& out,
                    char* name, size_t nameSize, uint32_t which) {
    out.size = 0;
    if (name && nameSize) name[0] = 0;
    uint32_t left = which;
    ForEachName(drive, record, number, [&](const uint8_t* value, size_t size) {
        if (left-- != 0) return true;
        Keep(value, size, out);
        return false;
    });
    if (!out.size) return false;
    if (name)
        NtUtf16ToUtf8(out.bytes + layout::kFileNameNameOffset, out.bytes[kFnNameLength], name,
                      nameSize);
    return true;
}

void NtFileNameParents(VZ_Drive& drive, uint8_t* record, uint64_t number,
                       std::vector<uint64_t>& parents) {
    parents.clear();
    ForEachName(drive, record, number, [&](const uint8_t* value, size_t) {
        parents.push_back(Le64(value + kFnParentRef));
        return true;
    });
}

bool NtHasNameTrace(const uint8_t* record, size_t size, uint64_t& parent) {
    parent = UINT64_MAX;
    bool trace = false;
    layout::MftAttrWalker walker(record, size);
    layout::MftAttr a;
    while (walker.Next(a)) {
        const uint32_t type = a.Type();
        if (type == layout::kAttrAttributeList) trace = true;
        if (type != layout::kAttrFileName) continue;
        trace = true;
        const uint8_t* value = nullptr;
        size_t valueSize = 0;
        if (parent == UINT64_MAX && layout::MftResidentValue(a, value, valueSize) &&
            valueSize >= layout::kFileNameNameOffset)
            parent = Le64(value + kFnParentRef);
    }
    return trace;
}
