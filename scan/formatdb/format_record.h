// One format of the format database: the 72-byte record of "vzfmt.dat". The
// in-memory record has the stored layout (no pointers), but it is still read
// and written field by field in little-endian order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/tavro/containers/le.h"
#include "core/tavro/containers/pool_ref.h"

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
    PoolRef CheckUps;      // D-Shader check-up script: text + NUL
    PoolRef Group;         // text + NUL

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

inline void FormatRecord::Store(uint8_t* out) const {
    namespace le = TAVRO::System::SpecialMemoryStructures::le;
    Name.Store(out);
    Extension.Store(out + 8);
    Signature.Store(out + 16);
    le::Put32(out + 24, static_cast<uint32_t>(Offset));
    SizeFromFile.Store(out + 28);
    Footer.Store(out + 36);
    le::Put32(out + 44, static_cast<uint32_t>(MaxSize));
    le::Put32(out + 48, Index);
    out[52] = Selected;
    out[53] = Unused[0];
    out[54] = Unused[1];
    out[55] = Unused[2];
    CheckUps.Store(out + 56);
    Group.Store(out + 64);
}

inline FormatRecord FormatRecord::Load(const uint8_t* in) {
    namespace le = TAVRO::System::SpecialMemoryStructures::le;
    FormatRecord r{};
    r.Name = PoolRef::Load(in);
    r.Extension = PoolRef::Load(in + 8);
    r.Signature = PoolRef::Load(in + 16);
    r.Offset = static_cast<int32_t>(le::Get32(in + 24));
    r.SizeFromFile = PoolRef::Load(in + 28);
    r.Footer = PoolRef::Load(in + 36);
    r.MaxSize = static_cast<int32_t>(le::Get32(in + 44));
    r.Index = le::Get32(in + 48);
    r.Selected = in[52];
    r.Unused[0] = in[53];
    r.Unused[1] = in[54];
    r.Unused[2] = in[55];
    r.CheckUps = PoolRef::Load(in + 56);
    r.Group = PoolRef::Load(in + 64);
    return r;
}
