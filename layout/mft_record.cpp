#include "layout/mft_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// The array follows the header's fields up to its own count.
constexpr size_t kMftUsaMin = offsetof(MftRecordLayout, usaCount) + 2;
// Attributes begin on multiples of 8 bytes, and their lengths keep them so.
constexpr size_t kMftAttrAlign = 8;

// Strides of a record the fixups replace: the first always, then each
// whose end lies within the bytes in use.
size_t FixupStrides(const MftRecordHeader& h) {
    return std::max<size_t>(1, (size_t(h.bytesInUse) + 1) / kMftUsaStride);
}

bool ApplyFixups(uint8_t* record, size_t size, const MftRecordHeader& h) {
    UpdateSequence us;
    if (!ReadUpdateSequence(record, size, kMftUsaMin, us)) return false;
    ApplyUpdateSequence(record, size, us, FixupStrides(h));
    return true;
}

// Strides `strides` of the array and the block hold.
size_t Covered(size_t size, const UpdateSequence& us, size_t strides) {
    return std::min({strides, us.Strides(), size / kMftUsaStride});
}

MftRecordDiagnosis& SetFault(MftRecordDiagnosis& d, MftRecordFault f, size_t at, uint64_t value) {
    d.fault = f;
    d.at = uint32_t(at);
    d.value = uint32_t(value);
    return d;
}

MftRecordDiagnosis Fault(MftRecordFault f, size_t at, uint64_t value) {
    MftRecordDiagnosis d;
    return SetFault(d, f, at, value);
}

// Notes a field passed over, the first one met.
void Spare(MftRecordDiagnosis& d, MftRecordFault f, size_t at, uint64_t value, size_t taken) {
    if (d.spared != MftRecordFault::None) return;
    d.spared = f;
    d.sparedAt = uint32_t(at);
    d.sparedValue = uint32_t(value);
    d.sparedTaken = uint32_t(taken);
}

enum class Step : uint8_t { Attribute, End, Fault };

// One step of the walk over a record's attributes, which ends at `end`:
// the end marker at `pos`, or the attribute there with the bytes that
// belong to it (out), or what keeps the walk from going on (a fault in d).
// An attribute whose length is not in 8s, where the end marker follows it
// at that length rounded down, is taken to the marker, and its length told
// as passed over in d: a length a few bytes too long keeps nothing from
// being read, where the next attribute can only be the marker.
Step StepAt(const uint8_t* record, size_t pos, size_t end, MftAttr& out, MftRecordDiagnosis& d) {
    const size_t left = end - pos;
    if (left < 4) {
        SetFault(d, MftRecordFault::AttributePastEnd, pos, end);
        return Step::Fault;
    }
    const uint8_t* a = record + pos;
    if (Le32(a) == kAttrEnd) return Step::End;
    if (left < sizeof(AttrHeaderLayout)) {
        SetFault(d, MftRecordFault::AttributePastEnd, pos, end);
        return Step::Fault;
    }
    const uint32_t length = Le32(a + offsetof(AttrHeaderLayout, length));
    const size_t header = a[offsetof(AttrHeaderLayout, nonResident)] ? sizeof(NonResidentAttrLayout)
                                                                     : sizeof(ResidentAttrLayout);
    size_t taken = length;
    if (length % kMftAttrAlign != 0) {
        taken = length & ~(kMftAttrAlign - 1);
        if (taken < header || taken > left - 4 || Le32(a + taken) != kAttrEnd) {
            SetFault(d, MftRecordFault::AttributeLength, pos, length);
            return Step::Fault;
        }
        Spare(d, MftRecordFault::AttributeLength, pos, length, taken);
    }
    if (taken < header) {
        SetFault(d, MftRecordFault::AttributeLength, pos, length);
        return Step::Fault;
    }
    if (taken > left) {
        SetFault(d, MftRecordFault::AttributePastEnd, pos, end);
        return Step::Fault;
    }
    out.p = a;
    out.size = taken;
    return Step::Attribute;
}

// Where the walk from `first` meets the end marker inside the record's
// `size` bytes; 0 when it meets a fault first.
size_t EndMarker(const uint8_t* record, size_t size, size_t first) {
    MftRecordDiagnosis d;
    MftAttr attr;
    // Each step moves on by at least a header: the walk ends.
    for (size_t pos = first;; pos += attr.size) switch (StepAt(record, pos, size, attr, d)) {
            case Step::End:
                return pos;
            case Step::Fault:
                return 0;
            case Step::Attribute:
                break;
        }
}

// The faults of a record's header, the first met; none for a header the
// walk can go by, which then ends at `end`: the bytes in use, or where the
// attributes end when the bytes in use lie past the record (a field passed
// over). Its signature is the caller's to judge.
MftRecordDiagnosis JudgeHeader(const uint8_t* record, size_t size, const MftRecordHeader& h,
                               size_t& end) {
    end = std::min<size_t>(h.bytesInUse, size);
    UpdateSequence us;
    if (!ReadUpdateSequence(record, size, kMftUsaMin, us))
        return Fault(MftRecordFault::UpdateSequence, h.usaOffset, h.usaCount);
    const size_t inUseField = offsetof(MftRecordLayout, bytesInUse);
    if (h.bytesInUse < kMftHeaderMin || h.bytesInUse < h.usaOffset)
        return Fault(MftRecordFault::BytesInUse, inUseField, h.bytesInUse);
    const size_t first = h.firstAttribute;
    if (first < kMftHeaderMin || first > size || first % kMftAttrAlign != 0)
        return Fault(MftRecordFault::FirstAttribute, offsetof(MftRecordLayout, firstAttribute),
                     first);
    MftRecordDiagnosis d;
    if (h.bytesInUse > size) {
        // No record holds more than its size, but its attributes may still
        // reach their end marker inside it: what is read agrees, and the
        // field is passed over.
        const size_t marker = EndMarker(record, size, first);
        if (marker == 0) return Fault(MftRecordFault::BytesInUse, inUseField, h.bytesInUse);
        end = std::min(marker + kMftAttrAlign, size);
        Spare(d, MftRecordFault::BytesInUse, inUseField, h.bytesInUse, end);
    }
    if (first > end) {
        // Where an attribute, or the end marker, begins at the first
        // attribute's place, the bytes in use are what is wrong.
        MftAttr attr;
        MftRecordDiagnosis probe;
        if (StepAt(record, first, size, attr, probe) != Step::Fault)
            return Fault(MftRecordFault::BytesInUseShort, first, h.bytesInUse);
        return Fault(MftRecordFault::FirstAttribute, offsetof(MftRecordLayout, firstAttribute),
                     first);
    }
    return d;
}

// What keeps an attribute handed out by the walk from being read: its name
// or resident value outside it, or a name not kept in the record.
MftRecordFault JudgeAttribute(const MftAttr& attr) {
    const size_t nameEnd = size_t(Le16(attr.p + offsetof(AttrHeaderLayout, nameOffset))) +
                           2 * size_t(attr.NameLength());
    if (attr.NameLength() && nameEnd > attr.size) return MftRecordFault::AttributeName;
    if (attr.Type() == kAttrFileName && attr.NonResident()) return MftRecordFault::NameNotResident;
    const uint8_t* value = nullptr;
    size_t valueSize = 0;
    if (!attr.NonResident() && !MftResidentValue(attr, value, valueSize))
        return MftRecordFault::AttributeValue;
    return MftRecordFault::None;
}

// The whole judgement of a record with header `h`: its header, then the
// walk. With `type` 0 every attribute is judged; else the walk ends at the
// first unnamed attribute of `type`, and only the faults that would keep it
// from being read are told.
MftRecordDiagnosis Judge(const uint8_t* record, size_t size, const MftRecordHeader& h,
                         uint32_t type) {
    size_t end = 0;
    MftRecordDiagnosis d = JudgeHeader(record, size, h, end);
    if (d.fault != MftRecordFault::None) return d;
    // Each step moves on by at least a header: the walk ends.
    for (size_t pos = h.firstAttribute;;) {
        MftAttr attr;
        switch (StepAt(record, pos, end, attr, d)) {
            case Step::Fault:
                return d;
            case Step::End:
                if (end - pos > kMftAttrAlign) SetFault(d, MftRecordFault::EarlyEnd, pos, end);
                return d;
            case Step::Attribute:
                break;
        }
        const bool wanted = type != 0 && attr.Type() == type && attr.NameLength() == 0;
        if (type == 0 || wanted) {
            const MftRecordFault f = JudgeAttribute(attr);
            if (f != MftRecordFault::None) return SetFault(d, f, pos, 0);
        }
        if (wanted) {
            d.found = true;
            d.at = uint32_t(pos);
            return d;
        }
        pos += attr.size;
    }
}

}  // namespace

bool ReadUpdateSequence(const uint8_t* block, size_t size, size_t headerEnd, UpdateSequence& out) {
    if (!block || size < kMftUsaMin) return false;
    const size_t offset = Le16(block + offsetof(MftRecordLayout, usaOffset)) & ~size_t(1);
    const size_t count = Le16(block + offsetof(MftRecordLayout, usaCount));
    if (offset < headerEnd || offset > size || (size - offset) / 2 < count) return false;
    out.offset = offset;
    out.count = count;
    return true;
}

size_t FirstTornStride(const uint8_t* block, size_t size, const UpdateSequence& us,
                       size_t strides) {
    const size_t n = Covered(size, us, strides);
    for (size_t k = 1; k <= n; ++k)
        if (std::memcmp(block + kMftUsaStride * k - 2, block + us.offset, 2) != 0) return k;
    return 0;
}

void ApplyUpdateSequence(uint8_t* block, size_t size, const UpdateSequence& us, size_t strides) {
    const size_t n = Covered(size, us, strides);
    for (size_t k = 1; k <= n; ++k)
        std::memcpy(block + kMftUsaStride * k - 2, block + us.offset + 2 * k, 2);
}

size_t MftTornStride(const uint8_t* record, size_t size) {
    MftRecordHeader h;
    UpdateSequence us;
    if (!ParseMftRecordHeader(record, size, h) || h.signature != kMftSignature ||
        !ReadUpdateSequence(record, size, kMftUsaMin, us))
        return 0;
    // Every stride that holds a byte in use: the end of one may lie past
    // them, and is written with the sector all the same.
    size_t inUse = h.bytesInUse;
    if (inUse > size) {
        // Bytes in use past the record are passed over where the attributes
        // end inside it: they end where they do in the record fixed up.
        std::vector<uint8_t> copy(record, record + size);
        ApplyFixups(copy.data(), size, h);
        JudgeHeader(copy.data(), size, h, inUse);
    }
    return FirstTornStride(record, size, us, (inUse + kMftUsaStride - 1) / kMftUsaStride);
}

bool MftApplyFixups(uint8_t* record, size_t size) {
    MftRecordHeader h;
    return ParseMftRecordHeader(record, size, h) && ApplyFixups(record, size, h);
}

bool MftApplyFixupsInUse(uint8_t* record, size_t size) {
    MftRecordHeader h;
    if (!ParseMftRecordHeader(record, size, h) || h.bytesInUse < h.usaOffset ||
        !ApplyFixups(record, size, h))
        return false;
    // Past the record, the bytes in use stand where the attributes, fixed
    // up, reach their end marker inside it.
    size_t end = 0;
    return h.bytesInUse <= size ||
           JudgeHeader(record, size, h, end).fault != MftRecordFault::BytesInUse;
}

MftBadMark MftTakeBadMark(uint8_t* record, size_t size) {
    MftRecordHeader h;
    if (!ParseMftRecordHeader(record, size, h) || h.signature != kMftBadSignature)
        return MftBadMark::None;
    // A marked record is taken only whole: no field of it passed over.
    size_t end = 0;
    const MftRecordDiagnosis header = JudgeHeader(record, size, h, end);
    if (header.fault == MftRecordFault::UpdateSequence) return MftBadMark::UpdateSequence;
    if (header.fault != MftRecordFault::None || header.spared != MftRecordFault::None)
        return MftBadMark::Attributes;
    // The array must cover every stride of the bytes in use, and every
    // stride end of the record must still hold the sequence number that the
    // array's values replace: one that does not was written apart from the
    // rest, even past the bytes in use.
    UpdateSequence us;
    ReadUpdateSequence(record, size, kMftUsaMin, us);  // it fits: the header checks out
    const size_t strides = us.Strides();
    if (strides == 0 || strides > size / kMftUsaStride || strides * kMftUsaStride < h.bytesInUse ||
        FirstTornStride(record, size, us, strides) != 0)
        return MftBadMark::UpdateSequence;
    // The sequence number as read: an array that overlaps a stride end has
    // it replaced by the fixups.
    uint8_t usn[2];
    std::memcpy(usn, record + us.offset, 2);
    ApplyFixups(record, size, h);
    // The mark is judged by what follows it, as any record is.
    const MftRecordDiagnosis judged = Judge(record, size, h, 0);
    if (judged.fault != MftRecordFault::None || judged.spared != MftRecordFault::None) {
        // Back as read: every stride end held the sequence number.
        for (size_t k = 1; k <= strides; ++k) std::memcpy(record + kMftUsaStride * k - 2, usn, 2);
        return MftBadMark::Attributes;
    }
    PutLe32(record, kMftSignature);
    return MftBadMark::Taken;
}

MftRecordDiagnosis DiagnoseMftRecord(const uint8_t* record, size_t size) {
    return DiagnoseMftRecordFor(record, size, 0);
}

MftRecordDiagnosis DiagnoseMftRecordFor(const uint8_t* record, size_t size, uint32_t type) {
    MftRecordHeader h;
    if (!ParseMftRecordHeader(record, size, h) || h.signature != kMftSignature) return {};
    return Judge(record, size, h, type);
}

bool MftRecordIsValid(const uint8_t* record, size_t size) {
    MftRecordHeader h;
    size_t end = 0;
    return ParseMftRecordHeader(record, size, h) && h.signature == kMftSignature &&
           JudgeHeader(record, size, h, end).fault == MftRecordFault::None;
}

uint32_t MftAttr::Type() const { return Le32(p); }
uint16_t MftAttr::Id() const { return Le16(p + offsetof(AttrHeaderLayout, id)); }

MftAttrWalker::MftAttrWalker(const uint8_t* record, size_t size) : record_(record) {
    MftRecordHeader h;
    size_t end = 0;
    if (!ParseMftRecordHeader(record, size, h) || h.signature != kMftSignature ||
        JudgeHeader(record, size, h, end).fault != MftRecordFault::None)
        return;
    pos_ = h.firstAttribute;
    end_ = end;
}

bool MftAttrWalker::Next(MftAttr& out) {
    if (pos_ >= end_) return false;
    MftRecordDiagnosis stop;
    if (StepAt(record_, pos_, end_, out, stop) != Step::Attribute) {
        end_ = pos_;
        return false;
    }
    pos_ += out.size;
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
