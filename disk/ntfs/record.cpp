/*
 * Reads attributes out of an MFT FILE record. NtFindAttributesIn fills an NtAttrSearch with every
 * attribute of one type and notes the attribute list; NtSelectAttributeIn then picks one of them,
 * and NtDataSearchFault tells when the search's room left the data stream out. The other functions
 * decode $FILE_NAME values to UTF-8, walk $ATTRIBUTE_LIST entries, and judge whether a record is a
 * file's own or one of its extents.
 */
#include "disk/ntfs/record.h"

#include <cstring>

#include "layout/le.h"

using namespace layout;

namespace {

// The first collected attribute without a name (a file's data stream);
// search.count when every one is named.
uint32_t FirstUnnamed(const NtAttrSearch& search) {
    uint32_t k = 0;
    while (k < search.count && search.found[k][offsetof(AttrHeaderLayout, nameLength)] != 0) ++k;
    return k;
}

}  // namespace

void NtFindAttributesIn(uint8_t* record, size_t recordSize, uint32_t type, NtAttrSearch* search,
                        const VZ_ExtractParams* filter) {
    *search = NtAttrSearch{};
    MftAttrWalker walker(record, recordSize);
    MftAttr a;
    // A filter whose lowestVcnFilter is -1 keeps everything; otherwise only non-resident
    // attributes starting at that VCN pass, so a resident attribute list is then not noted either.
    const bool filtered = filter && filter->lowestVcnFilter != -1;
    while (walker.Next(a)) {
        if (filtered &&
            (!a.NonResident() ||
             LeI64(a.p + offsetof(NonResidentAttrLayout, lowestVcn)) != filter->lowestVcnFilter))
            continue;
        uint8_t* at = const_cast<uint8_t*>(a.p);
        if (a.Type() == kAttrAttributeList) {
            search->attributeList = at;
            search->attributeListSize = uint32_t(a.size);
        }
        if (a.Type() != type) continue;
        // met counts every match, also those past the room, so a fault can say how many there
        // were.
        ++search->met;
        if (search->count == kNtAttrSearchRoom) {
            search->overflow = true;
            continue;
        }
        search->foundSize[search->count] = uint32_t(a.size);
        search->found[search->count++] = at;
    }
}

uint8_t* NtSelectAttributeIn(NtAttrSearch* search, uint32_t type) {
    search->chosen = nullptr;
    search->chosenSize = 0;
    if (search->count == 0) {
        // Nothing of the type found, but a list present: the sentinel says the attribute must be
        // looked for through the list.
        if (search->attributeList) search->chosen = kNtChosenInList;
        return search->chosen;
    }
    uint32_t pick = 0;
    if (type == kAttrData) {
        pick = FirstUnnamed(*search);
        // Every collected data attribute is named: no data stream is chosen.
        if (pick == search->count) return nullptr;
    } else if (type == kAttrFileName && search->count >= 2) {
        // With two or more $FILE_NAME attributes the second collected one is taken.
        pick = 1;
    }
    search->chosen = search->found[pick];
    search->chosenSize = search->foundSize[pick];
    return search->chosen;
}

bool NtFileNameValueValid(const uint8_t* value, size_t size) {
    // Written as a subtraction so a large name length cannot overflow: name length 5 needs 10
    // bytes past kFileNameNameOffset.
    return value && size >= kFileNameNameOffset &&
           size - kFileNameNameOffset >= size_t(value[offsetof(FileNameLayout, nameLength)]) * 2;
}

// Returns the bytes written, not counting the terminator; the output is terminated whenever
// outSize is not 0.
size_t NtUtf16ToUtf8(const uint8_t* s, size_t units, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    size_t o = 0;
    auto put = [&](uint32_t cp) {
        char buf[4];
        size_t n;
        if (cp < 0x80) {
            buf[0] = char(cp);
            n = 1;
        } else if (cp < 0x800) {
            buf[0] = char(0xC0 | (cp >> 6));
            buf[1] = char(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            buf[0] = char(0xE0 | (cp >> 12));
            buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = char(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            buf[0] = char(0xF0 | (cp >> 18));
            buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = char(0x80 | (cp & 0x3F));
            n = 4;
        }
        // One byte stays for the terminator, and a character that does not fit whole ends the
        // text: with outSize 4 and o at 2, a 2-byte character leaves 4-1-2=1 and stops.
        if (outSize - 1 - o < n) return false;
        std::memcpy(out + o, buf, n);
        o += n;
        return true;
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t cp = Le16(s + 2 * i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units) {
            const uint32_t lo = Le16(s + 2 * i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            } else {
                // A high surrogate not followed by a low one becomes U+FFFD; the next unit is then
                // read on its own.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // A lone low surrogate, or a high surrogate as the last unit.
            cp = 0xFFFD;
        }
        if (!put(cp)) break;
    }
    out[o] = 0;
    return o;
}

// Returns the value's address, or one of the sentinels kNtNotFileRecord, kNtAttrNonResident,
// kNtAttrNotFound; name is emptied first so a failure leaves it empty.
uintptr_t NtGetFileNameIn(const uint8_t* record, size_t recordSize, uint32_t type, char* name,
                          size_t nameSize, size_t* valueSize) {
    if (name && nameSize) name[0] = 0;
    if (!MftRecordIsValid(record, recordSize)) return kNtNotFileRecord;
    MftAttrWalker walker(record, recordSize);
    MftAttr a, next;
    // The walk keeps one attribute ahead so that a DOS name can see what follows it.
    bool haveNext = walker.Next(a);
    while (haveNext) {
        haveNext = walker.Next(next);
        if (a.Type() == type) {
            const uint8_t* value = nullptr;
            size_t size = 0;
            // The first matching attribute that is non-resident ends the search.
            if (a.NonResident()) return kNtAttrNonResident;
            const bool resident = MftResidentValue(a, value, size);
            const bool fileName = type == kAttrFileName;
            if (resident && (!fileName || NtFileNameValueValid(value, size))) {
                // A DOS name usually comes beside its long name; the long one wins.
                const bool dosPair =
                    fileName && value[offsetof(FileNameLayout, nameSpace)] == kFileNameSpaceDos &&
                    haveNext && next.Type() == type;
                // A DOS name is passed over only when the next attribute has the same type; a DOS
                // name that is last, or followed by another type, is returned.
                if (!dosPair) {
                    if (valueSize) *valueSize = size;
                    if (fileName && name)
                        NtUtf16ToUtf8(value + kFileNameNameOffset,
                                      value[offsetof(FileNameLayout, nameLength)], name, nameSize);
                    return reinterpret_cast<uintptr_t>(value);
                }
            }
        }
        a = next;
    }
    return kNtAttrNotFound;
}

const uint8_t* NtFileNameById(const uint8_t* record, size_t recordSize, uint16_t id,
                              size_t& valueSize) {
    MftAttrWalker walker(record, recordSize);
    MftAttr a;
    while (walker.Next(a)) {
        const uint8_t* value = nullptr;
        if (a.Type() != kAttrFileName || a.Id() != id) continue;
        if (MftResidentValue(a, value, valueSize) && NtFileNameValueValid(value, valueSize))
            return value;
    }
    return nullptr;
}

bool NtAttrListWalker::Next(NtAttrListEntry& out) {
    AttrListEntry e;
    if (!ParseAttrListEntry(value_, size_, pos_, e)) return false;
    out = NtAttrListEntry{};
    out.type = e.type;
    out.nameLength = e.nameLength;
    out.startVcn = e.startVcn;
    out.record = e.Record();
    out.id = e.id;
    std::memcpy(out.raw, value_ + pos_, e.length < sizeof(out.raw) ? e.length : sizeof(out.raw));
    pos_ += e.length;
    return true;
}

bool NtAttrListWalker::EndedEarly() const {
    // Zero bytes after the stop count as the padding that ends a list, not as a break.
    for (size_t i = pos_; i < size_; ++i)
        if (value_[i]) return true;
    return false;
}

uint16_t NtAttrListWalker::BrokenLength() const {
    const size_t at = pos_ + offsetof(AttrListEntryLayout, length);
    // 0 when the length field lies past the value's end.
    return at <= size_ && size_ - at >= 2 ? Le16(value_ + at) : 0;
}

NtAttrListEntry NtCollectedEntry(const uint8_t* raw) {
    NtAttrListEntry e;
    e.type = Le32(raw);
    e.nameLength = raw[offsetof(AttrListEntryLayout, nameLength)];
    e.startVcn = LeI64(raw + offsetof(AttrListEntryLayout, startVcn));
    // Only the record number is kept from the reference.
    e.record = Le64(raw + offsetof(AttrListEntryLayout, reference)) & kMftRecordNumberMask;
    e.id = Le16(raw + offsetof(AttrListEntryLayout, id));
    std::memcpy(e.raw, raw, sizeof e.raw);
    return e;
}

uint64_t NtRecordOwnNumber(const uint8_t* record, size_t size) {
    MftRecordHeader h;
    // UINT64_MAX also when the record is shorter than the full header, or its fixup array starts
    // inside it.
    if (!ParseMftRecordHeader(record, size, h) || size < sizeof(MftRecordLayout) ||
        h.usaOffset < sizeof(MftRecordLayout))
        return UINT64_MAX;
    return Le32(record + offsetof(MftRecordLayout, number));
}

bool NtExtentBelongsTo(const uint8_t* record, size_t size, uint64_t number, uint64_t base) {
    // A base of UINT64_MAX checks nothing: every record is taken.
    if (base == UINT64_MAX || number == base) return true;
    if (size < offsetof(MftRecordLayout, baseRecord) + 8) return false;
    // A base record's reference is 0; an extension's also carries the base's
    // sequence number, so it is not 0 even when the base is $MFT (record 0).
    const uint64_t reference = Le64(record + offsetof(MftRecordLayout, baseRecord));
    return reference != 0 && (reference & kMftRecordNumberMask) == base;
}

NtFault NtRecordDataFault(uint8_t* record, size_t size) {
    MftRecordHeader h;
    if (!ParseMftRecordHeader(record, size, h)) return MakeNtFault(NtFaultKind::Signature, 0);
    if (h.signature != kMftSignature) return MakeNtFault(NtFaultKind::Signature, h.signature);
    // Judged as the listing judges it: its fixups applied where they fit.
    MftApplyFixups(record, size);
    const MftRecordDiagnosis d = DiagnoseMftRecordFor(record, size, kAttrData);
    if (d.fault != MftRecordFault::None) return MakeNtRecordFault(d, size);
    if (!d.found) return MakeNtFault(NtFaultKind::NoData);
    NtAttrSearch search;
    NtFindAttributesIn(record, size, kAttrData, &search, nullptr);
    return NtDataSearchFault(search);
}

bool NtTakeFoundRecord(uint8_t* record, size_t size) {
    MftRecordHeader h;
    // A record is taken only when its fixups apply as for a record in use, it is valid, and it is
    // not a folder.
    return MftApplyFixupsInUse(record, size) && MftRecordIsValid(record, size) &&
           ParseMftRecordHeader(record, size, h) && !(h.flags & kMftDirectory);
}

NtFault NtDataSearchFault(const NtAttrSearch& search) {
    // A full search is a fault only when no unnamed data attribute is among those kept.
    if (!search.overflow || FirstUnnamed(search) < search.count) return NtFault{};
    return MakeNtTooManyDataFault(search.met, int64_t(kNtAttrSearchRoom));
}
