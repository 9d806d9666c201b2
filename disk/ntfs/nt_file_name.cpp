#include "disk/ntfs/nt_file_name.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "disk/ntfs/nt_record_damage.h"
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
// name comes. False when its attribute list leaves some of its names out
// (the list is refused or damaged, or one of its entries leads to no name
// of this file), each such damage noted once.
template <typename Take>
bool ForEachName(VZ_Drive& drive, uint8_t* record, uint64_t number, Take take) {
    const size_t R = size_t(drive.MftRecordSize > 0 ? drive.MftRecordSize : 0);
    if (!layout::MftRecordIsValid(record, R)) return true;
    NtFileNameValue dos;
    bool named = false, listed = false;
    // The ids of the record's own names, which its list names too.
    std::vector<uint16_t> ownIds;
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
        if (type != layout::kAttrFileName) continue;
        if (listed) ownIds.push_back(a.Id());
        const uint8_t* value = nullptr;
        size_t size = 0;
        if (!layout::MftResidentValue(a, value, size) || !Readable(value, size)) continue;
        if (!offer(value, size)) return true;
    }
    bool complete = true;
    if (listed) {
        std::unique_ptr<NtAttrListEntries> list(new (std::nothrow) NtAttrListEntries{});
        if (list && drive.NtCollectAttributeList(record, layout::kAttrFileName, list.get())) {
            complete = !list->truncated;
            // `record` may lie in the record window, which moves from here on.
            for (uint32_t i = 0; i < list->count; ++i) {
                const NtAttrListEntry e = NtCollectedEntry(list->entries[i]);
                // Entries that point at the record itself were walked above.
                if (e.record == number &&
                    std::find(ownIds.begin(), ownIds.end(), e.id) != ownIds.end())
                    continue;
                const uint8_t* extension = e.record != number && NtRecordNumberFits(e.record)
                                               ? drive.NtGetMftRecord(uint32_t(e.record))
                                               : nullptr;
                size_t size = 0;
                const uint8_t* value =
                    extension && NtIsExtensionRecord(extension, R) &&
                            (number == UINT64_MAX || (Le64(extension + kRecBaseRecord) &
                                                      layout::kMftRecordNumberMask) == number)
                        ? NtFileNameById(extension, R, e.id, size)
                        : nullptr;
                if (!value || !Readable(value, size)) {
                    complete = false;
                    NtNoteDamagedList(drive, number, NtDamageKind::ListEntryRecord, e.record, 0);
                    continue;
                }
                if (!offer(value, size)) return complete;
            }
        } else {
            complete = false;
        }
    }
    if (!named && dos.size) take(dos.bytes, dos.size);
    return complete;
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

bool NtFileNameParents(VZ_Drive& drive, uint8_t* record, uint64_t number,
                       std::vector<uint64_t>& parents) {
    parents.clear();
    return ForEachName(drive, record, number, [&](const uint8_t* value, size_t) {
        parents.push_back(Le64(value + kFnParentRef));
        return true;
    });
}

void NtFileNameValues(VZ_Drive& drive, uint8_t* record, uint64_t number,
                      std::vector<NtFileNameValue>& names) {
    names.clear();
    ForEachName(drive, record, number, [&](const uint8_t* value, size_t size) {
        Keep(value, size, names.emplace_back());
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
