// One format of the format database: the 72-byte record of "vzfmt.dat". The
// in-memory record has the stored layout (no pointers), but it is still read
// and written field by field in little-endian order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/tavro/containers/pool_ref.h"
#include "layout/le.h"

using TAVRO::System::SpecialMemoryStructures::PoolRef;

struct FormatRecord {
    PoolRef Name;          // text + NUL
    PoolRef Extension;     // text + NUL, given to found files
    PoolRef Signature;     // bytes, no terminator
    int32_t Offset;        // of the signature inside a sector
    PoolRef SizeFromFile;  // D-Shader size script: text + NUL
    PoolRef Footer;        // bytes, no terminator
    int32_t MaxSize;       // size of a find without a size script; 0 = the scanner's default
    uint32_t Index;        // the record's own slot number
    uint8_t Selected;      // set by the format chooser; never written by the editor
    uint8_t Unused[3];
    PoolRef CheckUps;  // D-Shader check-up script: text + NUL
    PoolRef Group;     // text + NUL

    static constexpr size_t kStoredSize = 72;
    void Store(uint8_t* out) const;
    static FormatRecord Load(const uint8_t* in);
};

static_assert(sizeof(FormatRecord) == FormatRecord::kStoredSize);
static_assert(offsetof(FormatRecord, Name) == 0);
static_assert(offsetof(FormatRecord, Extension) == 8);
static_assert(offsetof(FormatRecord, Signature) == 16);
static_assert(offsetof(FormatRecord, Offset) == 24);
static_assert(offsetof(FormatRecord, SizeFromFile) == 28);
static_assert(offsetof(FormatRecord, Footer) == 36);
static_assert(offsetof(FormatRecord, MaxSize) == 44);
static_assert(offsetof(FormatRecord, Index) == 48);
static_assert(offsetof(FormatRecord, Selected) == 52);
static_assert(offsetof(FormatRecord, Unused) == 53);
static_assert(offsetof(FormatRecord, CheckUps) == 56);
static_assert(offsetof(FormatRecord, Group) == 64);

// "vzfmt.dat": the record count and 1000 record slots.
inline constexpr uint32_t kFormatSlots = 1000;
inline constexpr size_t kFormatTableFileSize = 4 + kFormatSlots * FormatRecord::kStoredSize;
static_assert(kFormatTableFileSize == 72004);

// The most bytes a record's signature, and each of its two scripts with its
// NUL, may take: the multithreaded finder copies them into blocks of this
// size and passes over a record with a longer one, so the editor and the
// default database's list store nothing longer.
inline constexpr uint32_t kFormatFieldRoom = 1024;

// The stored offsets are the record's own (checked above).
inline void FormatRecord::Store(uint8_t* out) const {
    Name.Store(out + offsetof(FormatRecord, Name));
    Extension.Store(out + offsetof(FormatRecord, Extension));
    Signature.Store(out + offsetof(FormatRecord, Signature));
    layout::PutLe32(out + offsetof(FormatRecord, Offset), static_cast<uint32_t>(Offset));
    SizeFromFile.Store(out + offsetof(FormatRecord, SizeFromFile));
    Footer.Store(out + offsetof(FormatRecord, Footer));
    layout::PutLe32(out + offsetof(FormatRecord, MaxSize), static_cast<uint32_t>(MaxSize));
    layout::PutLe32(out + offsetof(FormatRecord, Index), Index);
    out[offsetof(FormatRecord, Selected)] = Selected;
    for (size_t i = 0; i < sizeof Unused; ++i) out[offsetof(FormatRecord, Unused) + i] = Unused[i];
    CheckUps.Store(out + offsetof(FormatRecord, CheckUps));
    Group.Store(out + offsetof(FormatRecord, Group));
}

inline FormatRecord FormatRecord::Load(const uint8_t* in) {
    FormatRecord r{};
    r.Name = PoolRef::Load(in + offsetof(FormatRecord, Name));
    r.Extension = PoolRef::Load(in + offsetof(FormatRecord, Extension));
    r.Signature = PoolRef::Load(in + offsetof(FormatRecord, Signature));
    r.Offset = static_cast<int32_t>(layout::Le32(in + offsetof(FormatRecord, Offset)));
    r.SizeFromFile = PoolRef::Load(in + offsetof(FormatRecord, SizeFromFile));
    r.Footer = PoolRef::Load(in + offsetof(FormatRecord, Footer));
    r.MaxSize = static_cast<int32_t>(layout::Le32(in + offsetof(FormatRecord, MaxSize)));
    r.Index = layout::Le32(in + offsetof(FormatRecord, Index));
    r.Selected = in[offsetof(FormatRecord, Selected)];
    for (size_t i = 0; i < sizeof r.Unused; ++i)
        r.Unused[i] = in[offsetof(FormatRecord, Unused) + i];
    r.CheckUps = PoolRef::Load(in + offsetof(FormatRecord, CheckUps));
    r.Group = PoolRef::Load(in + offsetof(FormatRecord, Group));
    return r;
}
