#include "layout/mft_record.h"

#include <cstring>

#include "layout/le.h"

namespace layout {

bool ParseMftRecordHeader(const uint8_t* record, size_t size, MftRecordHeader& out) {
    if (!record || size < kMftHeaderMin) return false;
    out.signature = Le32(record);
    out.usaOffset = Le16(record + offsetof(MftRecordLayout, usaOffset));
    out.usaCount = Le16(record + offsetof(MftRecordLayout, usaCount));
    out.firstAttribute = Le16(record + offsetof(MftRecordLayout, firstAttribute));
    out.flags = Le16(record + offsetof(MftRecordLayout, flags));
    out.bytesInUse = Le32(record + offsetof(MftRecordLayout, bytesInUse));
    out.bytesAllocated = LeView(record, size).U32(offsetof(MftRecordLayout, bytesAllocated));
    return true;
}

namespace {

bool ApplyFixups(uint8_t* record, size_t size, const MftRecordHeader& h) {
    const size_t usa = h.usaOffset & ~size_t(1);
    const size_t count = h.usaCount;
    if (usa < offsetof(MftRecordLayout, usaCount) + 2 || usa > size || (size - usa) / 2 < count)
        return false;
    for (size_t k = 1; k < count; ++k) {
        const size_t target = kMftUsaStride * k - 2;
        if (target + 2 > size) break;
        std::memcpy(record + target, record + usa + 2 * k, 2);
        if (kMftUsaStride * (k + 1) - 2 >= h.bytesInUse) break;
    }
    return true;
}

// Every attribute from the first one on is whole (its header, name, value or
// mapping pairs inside it, it inside the bytes in use) up to the end marker.
bool AttributesRunToTheEnd(const uint8_t* record, const MftRecordHeader& h) {
    const size_t end = h.bytesInUse;
    for (size_t pos = h.firstAttribute; end - pos >= 4;) {
        const uint8_t* a = record + pos;
        if (Le32(a) == kAttrEnd) return true;
        if (end - pos < sizeof(ResidentAttrLayout)) return false;
        const uint8_t nonResident = a[offsetof(AttrHeaderLayout, nonResident)];
        const size_t header =
            nonResident ? sizeof(NonResidentAttrLayout) : sizeof(ResidentAttrLayout);
        if (nonResident > 1) return false;
        const uint32_t length = Le32(a + offsetof(AttrHeaderLayout, length));
        if (length < header || length > end - pos) return false;
        const MftAttr attr{a, length};
        const size_t nameEnd = size_t(Le16(a + offsetof(AttrHeaderLayout, nameOffset))) +
                               2 * size_t(attr.NameLength());
        if (attr.NameLength() && nameEnd > length) return false;
        if (nonResident) {
            NonResidentHeader n;
            if (!ParseNonResidentHeader(attr, n) || n.pairsOffset < header ||
                n.pairsOffset > length || n.lowestVcn < 0 || n.highestVcn < n.lowestVcn - 1)
                return false;
        } else {
            const uint8_t* value = nullptr;
            size_t valueSize = 0;
            if (!MftResidentValue(attr, value, valueSize)) return false;
        }
        pos += length;
    }
    return false;
}

}  // namespace

bool MftApplyFixups(uint8_t* record, size_t size) {
    MftRecordHeader h;
    return ParseMftRecordHeader(record, size, h) && ApplyFixups(record, size, h);
}

bool MftApplyFixupsInUse(uint8_t* record, size_t size) {
    MftRecordHeader h;
    if (!ParseMftRecordHeader(record, size, h)) return false;
    if (h.bytesInUse > size || h.bytesInUse < h.usaOffset) return false;
    return ApplyFixups(record, size, h);
}

MftBadMark MftTakeBadMark(uint8_t* record, size_t size) {
    MftRecordHeader h;
    if (!ParseMftRecordHeader(record, size, h) || h.signature != kMftBadSignature)
        return MftBadMark::None;
    h.signature = kMftSignature;  // the mark is judged by what follows
    if (!MftHeaderIsValid(h, size)) return MftBadMark::Attributes;
    // The array must cover every stride of the bytes in use, and every
    // stride end of the record must still hold the sequence number that the
    // array's values replace: one that does not was written apart from the
    // rest, even past the bytes in use.
    const size_t usa = h.usaOffset & ~size_t(1);
    const size_t strides = h.usaCount > 0 ? size_t(h.usaCount) - 1 : 0;
    if (strides == 0 || usa < offsetof(MftRecordLayout, usaCount) + 2 || usa > size ||
        (size - usa) / 2 < h.usaCount || h.bytesInUse < h.usaOffset ||
        strides > size / kMftUsaStride || strides * kMftUsaStride < h.bytesInUse)
        return MftBadMark::UpdateSequence;
    for (size_t k = 1; k <= strides; ++k)
        if (std::memcmp(record + kMftUsaStride * k - 2, record + usa, 2) != 0)
            return MftBadMark::UpdateSequence;
    ApplyFixups(record, size, h);
    if (!AttributesRunToTheEnd(record, h)) {
        // Back as read: every stride end held the sequence number.
        for (size_t k = 1; k <= strides; ++k)
            std::memcpy(record + kMftUsaStride * k - 2, record + usa, 2);
        return MftBadMark::Attributes;
    }
    PutLe32(record, kMftSignature);
    return MftBadMark::Taken;
}

namespace {

// Attributes begin on multiples of 8 bytes, and their lengths keep them so.
constexpr size_t kMftAttrAlign = 8;

}  // namespace

bool MftHeaderIsValid(const MftRecordHeader& h, size_t size) {
    return h.signature == kMftSignature && h.bytesInUse <= size && h.bytesInUse >= kMftHeaderMin &&
           h.firstAttribute >= kMftHeaderMin && h.firstAttribute <= h.bytesInUse &&
           h.firstAttribute % kMftAttrAlign == 0;
}

namespace {

// The one walk of both diagnoses. With `type` 0 every attribute is judged;
// else the walk ends at the first unnamed attribute of `type`, and only the
// faults that would keep it from being read are told.
MftRecordDiagnosis Diagnose(const uint8_t* record, size_t size, uint32_t type) {
    MftRecordDiagnosis d;
    MftRecordHeader h;
    if (!ParseMftRecordHeader(record, size, h) || h.signature != kMftSignature) return d;
    auto fault = [&d](MftRecordFault f, size_t at, uint64_t value) {
        d.fault = f;
        d.at = uint32_t(at);
        d.value = uint32_t(value);
        return d;
    };
    const size_t usa = h.usaOffset & ~size_t(1);
    if (usa < offsetof(MftRecordLayout, usaCount) + 2 || usa > size ||
        (size - usa) / 2 < h.usaCount)
        return fault(MftRecordFault::UpdateSequence, h.usaOffset, h.usaCount);
    if (h.bytesInUse > size || h.bytesInUse < kMftHeaderMin || h.bytesInUse < h.usaOffset)
        return fault(MftRecordFault::BytesInUse, offsetof(MftRecordLayout, bytesInUse),
                     h.bytesInUse);
    if (h.firstAttribute < kMftHeaderMin || h.firstAttribute > h.bytesInUse ||
        h.firstAttribute % kMftAttrAlign != 0)
        return fault(MftRecordFault::FirstAttribute, offsetof(MftRecordLayout, firstAttribute),
                     h.firstAttribute);
    const size_t end = h.bytesInUse;
    // Each step moves on by at least a header: the walk ends.
    for (size_t pos = h.firstAttribute;;) {
        const size_t left = end - pos;
        if (left < 4) return fault(MftRecordFault::AttributePastEnd, pos, end);
        const uint8_t* a = record + pos;
        if (Le32(a) == kAttrEnd)
            return left > kMftAttrAlign ? fault(MftRecordFault::EarlyEnd, pos, end) : d;
        if (left < sizeof(AttrHeaderLayout))
            return fault(MftRecordFault::AttributePastEnd, pos, end);
        const uint32_t length = Le32(a + offsetof(AttrHeaderLayout, length));
        const uint8_t nonResident = a[offsetof(AttrHeaderLayout, nonResident)];
        const size_t header =
            nonResident ? sizeof(NonResidentAttrLayout) : sizeof(ResidentAttrLayout);
        if (length < header || length % kMftAttrAlign != 0)
            return fault(MftRecordFault::AttributeLength, pos, length);
        if (length > left) return fault(MftRecordFault::AttributePastEnd, pos, end);
        const MftAttr attr{a, length};
        const bool wanted = type != 0 && attr.Type() == type && attr.NameLength() == 0;
        if (type == 0 || wanted) {
            const size_t nameEnd = size_t(Le16(a + offsetof(AttrHeaderLayout, nameOffset))) +
                                   2 * size_t(attr.NameLength());
            if (attr.NameLength() && nameEnd > length)
                return fault(MftRecordFault::AttributeName, pos, 0);
            if (attr.Type() == kAttrFileName && nonResident)
                return fault(MftRecordFault::NameNotResident, pos, 0);
            const uint8_t* value = nullptr;
            size_t valueSize = 0;
            if (!nonResident && !MftResidentValue(attr, value, valueSize))
                return fault(MftRecordFault::AttributeValue, pos, 0);
        }
        if (wanted) {
            d.found = true;
            d.at = uint32_t(pos);
            return d;
        }
        pos += length;
    }
}

}  // namespace

MftRecordDiagnosis DiagnoseMftRecord(const uint8_t* record, size_t size) {
    return Diagnose(record, size, 0);
}

MftRecordDiagnosis DiagnoseMftRecordFor(const uint8_t* record, size_t size, uint32_t type) {
    return Diagnose(record, size, type);
}

bool MftRecordIsValid(const uint8_t* record, size_t size) {
    MftRecordHeader h;
    return ParseMftRecordHeader(record, size, h) && MftHeaderIsValid(h, size);
}

uint32_t MftAttr::Type() const { return Le32(p); }
uint16_t MftAttr::Id() const { return Le16(p + offsetof(AttrHeaderLayout, id)); }

MftAttrWalker::MftAttrWalker(const uint8_t* record, size_t size) : record_(record) {
    MftRecordHeader h;
    if (!ParseMftRecordHeader(record, size, h) || !MftHeaderIsValid(h, size)) return;
    pos_ = h.firstAttribute;
    end_ = h.bytesInUse;
}

bool MftAttrWalker::Next(MftAttr& out) {
    if (pos_ >= end_ || end_ - pos_ < 4) return false;
    const uint8_t* a = record_ + pos_;
    if (Le32(a) == kAttrEnd || end_ - pos_ < sizeof(AttrHeaderLayout)) {
        end_ = pos_;
        return false;
    }
    const uint32_t length = Le32(a + offsetof(AttrHeaderLayout, length));
    const size_t header = a[offsetof(AttrHeaderLayout, nonResident)] ? sizeof(NonResidentAttrLayout)
                                                                     : sizeof(ResidentAttrLayout);
    if (length < header || length > end_ - pos_ || length % kMftAttrAlign != 0) {
        end_ = pos_;
        return false;
    }
    out.p = a;
    out.size = length;
    pos_ += length;
    return true;
}

bool MftResidentValue(const MftAttr& attr, const uint8_t*& value, size_t& size) {
    if (attr.NonResident() || attr.size < sizeof(ResidentAttrLayout)) return false;
    const uint32_t len = Le32(attr.p + offsetof(ResidentAttrLayout, valueLength));
    const uint16_t off = Le16(attr.p + offsetof(ResidentAttrLayout, valueOffset));
    if (off > attr.size || len > attr.size - off) return false;
    value = attr.p + off;
    size = len;
    return true;
}

bool ParseNonResidentHeader(const MftAttr& attr, NonResidentHeader& out) {
    if (!attr.NonResident() || attr.size < sizeof(NonResidentAttrLayout)) return false;
    const uint8_t* a = attr.p;
    out.lowestVcn = LeI64(a + offsetof(NonResidentAttrLayout, lowestVcn));
    out.highestVcn = LeI64(a + offsetof(NonResidentAttrLayout, highestVcn));
    out.pairsOffset = Le16(a + offsetof(NonResidentAttrLayout, pairsOffset));
    out.compressionUnit = a[offsetof(NonResidentAttrLayout, compressionUnit)];
    out.allocatedSize = Le64(a + offsetof(NonResidentAttrLayout, allocatedSize));
    out.dataSize = Le64(a + offsetof(NonResidentAttrLayout, dataSize));
    out.initializedSize = Le64(a + offsetof(NonResidentAttrLayout, initializedSize));
    return true;
}

bool ParseAttrListEntry(const uint8_t* value, size_t size, size_t pos, AttrListEntry& out) {
    if (!value || pos > size || size - pos < sizeof(AttrListEntryLayout)) return false;
    const uint8_t* e = value + pos;
    const uint16_t length = Le16(e + offsetof(AttrListEntryLayout, length));
    if (length < sizeof(AttrListEntryLayout) || length > size - pos) return false;
    out.type = Le32(e);
    out.length = length;
    out.nameLength = e[offsetof(AttrListEntryLayout, nameLength)];
    out.nameOffset = e[offsetof(AttrListEntryLayout, nameOffset)];
    out.startVcn = LeI64(e + offsetof(AttrListEntryLayout, startVcn));
    out.reference = Le64(e + offsetof(AttrListEntryLayout, reference));
    out.id = Le16(e + offsetof(AttrListEntryLayout, id));
    return true;
}

}  // namespace layout
