#include "disk/ntfs/record.h"

#include <cstring>

#include "disk/ntfs/ntfs_format.h"

using namespace ntfs;

bool NtApplyFixupsBuffer(uint8_t* record, size_t size)
{
    if (!record || size < kRecHeaderMin) return false;
    const size_t usa = Le16(record + kRecUsaOffset) & ~size_t(1);
    const size_t count = Le16(record + kRecUsaCount);
    if (usa < kRecUsaCount + 2 || usa > size || (size - usa) / 2 < count) return false;
    const size_t inUse = Le32(record + kRecBytesInUse);
    // Entry k goes over the last two bytes of the k-th 512-byte stride; the
    // walk stops at the bytes in use, at the record's end or when the entries
    // run out.
    for (size_t k = 1; k < count; ++k) {
        const size_t target = kUsaStride * k - 2;
        if (target + 2 > size) break;
        std::memcpy(record + target, record + usa + 2 * k, 2);
        if (kUsaStride * (k + 1) - 2 >= inUse) break;
    }
    return true;
}

bool NtRecordIsValid(const uint8_t* record, size_t recordSize)
{
    if (!record || recordSize < kRecHeaderMin || Le32(record) != kFileSignature) return false;
    const uint32_t inUse = Le32(record + kRecBytesInUse);
    const uint16_t first = Le16(record + kRecFirstAttr);
    return inUse <= recordSize && inUse >= kRecHeaderMin && first >= kRecHeaderMin && first <= inUse;
}

uint32_t NtAttrRef::Type() const { return Le32(p); }

NtAttrWalker::NtAttrWalker(const uint8_t* record, size_t recordSize) : record_(record)
{
    if (!NtRecordIsValid(record, recordSize)) return;
    pos_ = Le16(record + kRecFirstAttr);
    end_ = Le32(record + kRecBytesInUse);
}

bool NtAttrWalker::Next(NtAttrRef& out)
{
    if (pos_ >= end_ || end_ - pos_ < 4) return false;
    const uint8_t* a = record_ + pos_;
    if (Le32(a) == kTypeEnd || end_ - pos_ < kAttrHeaderMin) {
        end_ = pos_;
        return false;
    }
    const uint32_t length = Le32(a + kAttrLength);
    const size_t header = a[kAttrNonResident] ? kAttrNonResidentHeader : kAttrResidentHeader;
    if (length < header || length > end_ - pos_) {
        end_ = pos_;
        return false;
    }
    out.p = a;
    out.size = length;
    pos_ += length;
    return true;
}

bool NtResidentValue(const NtAttrRef& attr, const uint8_t*& value, size_t& size)
{
    if (attr.NonResident()) return false;
    const uint32_t len = Le32(attr.p + kAttrValueLength);
    const uint16_t off = Le16(attr.p + kAttrValueOffset);
    if (off > attr.size || len > attr.size - off) return false;
    value = attr.p + off;
    size = len;
    return true;
}

void NtFindAttributesIn(uint8_t* record, size_t recordSize, uint32_t type, NtAttrSearch* search,
                        const VZ_ExtractParams* filter)
{
    *search = NtAttrSearch{};
    NtAttrWalker walker(record, recordSize);
    NtAttrRef a;
    const bool filtered = filter && filter->lowestVcnFilter != -1;
    while (walker.Next(a)) {
        if (filtered && (!a.NonResident() || LeI64(a.p + kAttrLowestVcn) != filter->lowestVcnFilter)) continue;
        uint8_t* at = const_cast<uint8_t*>(a.p);
        if (a.Type() == kTypeAttributeList) {
            search->attributeList = at;
            search->attributeListSize = uint32_t(a.size);
        }
        if (a.Type() != type) continue;
        if (search->count == kNtAttrSearchRoom) {
            search->overflow = true;
            continue;
        }
        search->foundSize[search->count] = uint32_t(a.size);
        search->found[search->count++] = at;
    }
}

uint8_t* NtSelectAttributeIn(NtAttrSearch* search, uint32_t type)
{
    search->chosen = nullptr;
    search->chosenSize = 0;
    if (search->overflow) return nullptr;
    if (search->count == 0) {
        if (search->attributeList) search->chosen = kNtChosenInList;
        return search->chosen;
    }
    uint32_t pick = 0;
    if (type == kTypeData) {
        for (pick = 0; pick < search->count && search->found[pick][kAttrNameLength] != 0; ++pick) {
        }
        if (pick == search->count) return nullptr;
    } else if (type == kTypeFileName && search->count >= 2) {
        pick = 1;
    }
    search->chosen = search->found[pick];
    search->chosenSize = search->foundSize[pick];
    return search->chosen;
}

bool NtFileNameValueValid(const uint8_t* value, size_t size)
{
    return value && size >= kFnName && size - kFnName >= size_t(value[kFnNameLength]) * 2;
}

size_t NtUtf16ToUtf8(const uint8_t* s, size_t units, char* out, size_t outSize)
{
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
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (!put(cp)) break;
    }
    out[o] = 0;
    return o;
}

uintptr_t NtGetFileNameIn(const uint8_t* record, size_t recordSize, uint32_t type, char* name, size_t nameSize,
                          size_t* valueSize)
{
    if (name && nameSize) name[0] = 0;
    if (!NtRecordIsValid(record, recordSize)) return kNtNotFileRecord;
    NtAttrWalker walker(record, recordSize);
    NtAttrRef a, next;
    bool haveNext = walker.Next(a);
    while (haveNext) {
        haveNext = walker.Next(next);
        if (a.Type() == type) {
            const uint8_t* value = nullptr;
            size_t size = 0;
            if (a.NonResident()) return kNtAttrNonResident;
            const bool resident = NtResidentValue(a, value, size);
            const bool fileName = type == kTypeFileName;
            if (resident && (!fileName || NtFileNameValueValid(value, size))) {
                // A DOS name usually comes beside its long name; the long one wins.
                const bool dosPair = fileName && value[kFnNamespace] == kNamespaceDos && haveNext && next.Type() == type;
                if (!dosPair) {
                    if (valueSize) *valueSize = size;
                    if (fileName && name) NtUtf16ToUtf8(value + kFnName, value[kFnNameLength], name, nameSize);
                    return reinterpret_cast<uintptr_t>(value);
                }
            }
        }
        a = next;
    }
    return kNtAttrNotFound;
}

const uint8_t* NtFileNameById(const uint8_t* record, size_t recordSize, uint16_t id, size_t& valueSize)
{
    NtAttrWalker walker(record, recordSize);
    NtAttrRef a;
    while (walker.Next(a)) {
        const uint8_t* value = nullptr;
        if (a.Type() != kTypeFileName || Le16(a.p + kAttrInstance) != id) continue;
        if (NtResidentValue(a, value, valueSize) && NtFileNameValueValid(value, valueSize)) return value;
    }
    return nullptr;
}

bool NtAttrListWalker::Next(NtAttrListEntry& out)
{
    while (pos_ < size_ && size_ - pos_ >= kAlMinLength) {
        const uint8_t* e = value_ + pos_;
        const uint16_t length = Le16(e + kAlLength);
        if (length < kAlMinLength || length > size_ - pos_) return false;
        pos_ += length;
        out = NtAttrListEntry{};
        out.type = Le32(e + kAlType);
        out.nameLength = e[kAlNameLength];
        out.startVcn = LeI64(e + kAlStartVcn);
        out.record = Le64(e + kAlReference) & kRecordNumberMask;
        out.id = Le16(e + kAlId);
        std::memcpy(out.raw, e, length < sizeof(out.raw) ? length : sizeof(out.raw));
        return true;
    }
    return false;
}
