#include "disk/ntfs/nt_found_record.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "disk/ntfs/nt_attr_value.h"
#include "disk/ntfs/nt_file_name.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/runlist.h"
#include "disk/ntfs/vz_nt_extract_internal.h"

using namespace ntfs;

namespace {

// Most extension records read for one found record: each costs a read of
// the source, and a damaged list may name thousands.
constexpr uint32_t kMaxExtensionsRead = 16;

// The value of the record's $ATTRIBUTE_LIST; empty when it has none or it
// cannot be read whole. A non-resident list is taken as the listing takes
// one: one extent, its runs from its start, within the cap of a list.
std::vector<uint8_t> ListValue(uint8_t* record, size_t R, NtFoundRecordVolume& volume) {
    NtAttrSearch search;
    NtFindAttributesIn(record, R, layout::kAttrAttributeList, &search, nullptr);
    const uint8_t* list = NtSelectAttributeIn(&search, layout::kAttrAttributeList);
    if (!list || list == kNtChosenInList) return {};
    const size_t bytes = search.chosenSize;
    if (!list[kAttrNonResident]) {
        const uint8_t* value = nullptr;
        size_t len = 0;
        if (!layout::MftResidentValue(layout::MftAttr{list, bytes}, value, len)) return {};
        return {value, value + len};
    }
    const uint64_t bpc = volume.BytesPerCluster();
    NtAttrSizes sizes;
    if (bpc == 0 || !sizes.Read(list, bytes) || sizes.allocated > kNtMaxAttrListBytes ||
        sizes.compressionUnit != 0 || LeI64(list + kAttrLowestVcn) != 0)
        return {};
    NtRunlistPtr runs(NtDecompressMappingPairs(uint32_t(bpc), list, bytes, nullptr));
    if (!runs) return {};
    std::vector<uint8_t> value(size_t(sizes.data), 0);
    const uint64_t clusters = (value.size() + bpc - 1) / bpc;
    for (const NtRunlistElement* r = runs.get(); r->length > 0; ++r) {
        if (r->VCN < 0 || uint64_t(r->VCN) >= clusters) break;
        const size_t from = size_t(uint64_t(r->VCN) * bpc);
        const size_t want = size_t(std::min<uint64_t>(
            std::min<uint64_t>(uint64_t(r->length), clusters) * bpc, value.size() - from));
        if (r->LCN == kNtLcnHole) continue;
        if (r->LCN < 0 || uint64_t(r->LCN) > UINT64_MAX / bpc ||
            !volume.ReadBytes(uint64_t(r->LCN) * bpc, value.data() + from, want))
            return {};
    }
    // Bytes past what the list says are written read as nothing.
    if (sizes.initialized < value.size()) value.resize(size_t(sizes.initialized));
    return value;
}

// The record numbered `number` where the found record's own number places
// it, read into `out` and taken as a record of the base `base`; false when
// no such record lies there.
bool ExtensionAt(uint64_t number, uint64_t base, uint64_t position, size_t R,
                 NtFoundRecordVolume& volume, std::vector<uint8_t>& out) {
    if (number == base) return false;
    const uint64_t distance = number > base ? number - base : base - number;
    if (distance > UINT64_MAX / R) return false;
    const uint64_t offset = distance * R;
    if (number > base ? offset > UINT64_MAX - position : offset > position) return false;
    const uint64_t at = number > base ? position + offset : position - offset;
    out.assign(R, 0);
    return volume.ReadBytes(at, out.data(), R) && NtTakeFoundRecord(out.data(), R) &&
           NtRecordOwnNumber(out.data(), R) == number && NtIsExtensionRecord(out.data(), R) &&
           NtExtentBelongsTo(out.data(), R, number, base);
}

// A readable name: a $FILE_NAME value of at least one character.
bool Readable(const uint8_t* value, size_t size) {
    return value && NtFileNameValueValid(value, size) && value[kFnNameLength] != 0;
}

// Keeps a name's value and text; a DOS name only until another comes.
struct NameChoice {
    std::vector<uint8_t> value;
    bool dos = true;
    // True once a name other than a DOS name is kept.
    bool Offer(const uint8_t* v, size_t size) {
        const bool isDos = v[kFnNamespace] == layout::kFileNameSpaceDos;
        if (value.empty() || (dos && !isDos)) {
            value.assign(v, v + size);
            dos = isDos;
        }
        return !dos;
    }
};

// The names and the first extent of the unnamed $DATA that the record's
// list places in extension records found beside it.
struct Listed {
    NameChoice name;
    bool haveSize = false;
    uint64_t size = 0;
};

Listed FromList(uint8_t* record, size_t R, uint64_t position, NtFoundRecordVolume& volume,
                bool wantName, bool wantSize) {
    Listed out;
    const uint64_t own = NtRecordOwnNumber(record, R);
    if (own == UINT64_MAX) return out;
    const std::vector<uint8_t> list = ListValue(record, R, volume);
    NtAttrListWalker walker(list.data(), list.size());
    NtAttrListEntry e;
    std::vector<uint8_t> extension;
    uint32_t reads = 0;
    while ((wantName || wantSize) && walker.Next(e) && reads < kMaxExtensionsRead) {
        const bool name = wantName && e.type == layout::kAttrFileName;
        const bool data =
            wantSize && e.type == layout::kAttrData && e.nameLength == 0 && e.startVcn == 0;
        if ((!name && !data) || e.record == own) continue;
        ++reads;
        if (!ExtensionAt(e.record, own, position, R, volume, extension)) continue;
        if (name) {
            size_t size = 0;
            const uint8_t* value = NtFileNameById(extension.data(), R, e.id, size);
            if (Readable(value, size) && out.name.Offer(value, size)) wantName = false;
            continue;
        }
        VZ_ExtractParams filter;
        filter.lowestVcnFilter = 0;
        NtAttrSearch search;
        NtFindAttributesIn(extension.data(), R, layout::kAttrData, &search, &filter);
        const uint8_t* header = NtSelectAttributeIn(&search, layout::kAttrData);
        if (!header || header == kNtChosenInList) continue;
        const int64_t size = NtResidentOrDataSize(header, search.chosenSize);
        if (size < 0) continue;
        out.haveSize = true;
        out.size = uint64_t(size);
        wantSize = false;
    }
    return out;
}

uint64_t TimeAt(const std::vector<uint8_t>& value, size_t at) { return Le64(value.data() + at); }

}  // namespace

bool NtFoundRecordFile(uint8_t* record, size_t R, uint64_t position, NtFoundRecordVolume& volume,
                       size_t nameSize, NtFoundFile& out) {
    out = NtFoundFile{};
    if (R < sizeof(layout::MftRecordLayout) || nameSize == 0) return false;
    // Its own name first: a DOS name passed over where another follows.
    NameChoice name;
    size_t valueSize = 0;
    const uintptr_t own = NtGetFileNameIn(record, R, layout::kAttrFileName, nullptr, 0, &valueSize);
    const bool named = own != kNtNotFileRecord && own != kNtAttrNotFound &&
                       own != kNtAttrNonResident &&
                       Readable(reinterpret_cast<const uint8_t*>(own), valueSize);
    if (named) name.Offer(reinterpret_cast<const uint8_t*>(own), valueSize);
    // An extension record is part of its base's record, which stands for the
    // file: only one that names the file itself is taken on its own.
    const bool extension = NtIsExtensionRecord(record, R);
    if (extension && !named) return false;

    NtAttrSearch search;
    NtFindAttributesIn(record, R, layout::kAttrData, &search, nullptr);
    const uint8_t* data = NtSelectAttributeIn(&search, layout::kAttrData);
    if (!data) return false;
    const bool dataInList = data == kNtChosenInList;
    if (!dataInList) {
        const int64_t size = NtResidentOrDataSize(data, NtChosenAttributeBytes(&search, data));
        if (size < 0) return false;
        out.size = uint64_t(size);
    }
    if (dataInList || (!named && !extension)) {
        const Listed listed = FromList(record, R, position, volume, !named, dataInList);
        if (dataInList) {
            if (!listed.haveSize) return false;
            out.size = listed.size;
        }
        if (!named && !listed.name.value.empty()) name = listed.name;
    }

    if (!name.value.empty()) {
        std::vector<char> text(nameSize, 0);
        NtUtf16ToUtf8(name.value.data() + layout::kFileNameNameOffset, name.value[kFnNameLength],
                      text.data(), nameSize);
        out.name = text.data();
        out.times[0] = TimeAt(name.value, kFnMftChanged);
        out.times[1] = TimeAt(name.value, kFnModified);
        out.times[2] = TimeAt(name.value, kFnAccessed);
        return true;
    }
    // Without a name, only data makes it a file worth a row: the records
    // NTFS keeps in reserve hold an empty $DATA and no name.
    if (out.size == 0) return false;
    const uint64_t number = NtRecordOwnNumber(record, R);
    out.name = number != UINT64_MAX ? "[record " + std::to_string(number) + "]"
                                    : "[record at byte " + std::to_string(position) + "]";
    if (out.name.size() >= nameSize) out.name.resize(nameSize - 1);
    return true;
}
