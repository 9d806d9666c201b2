// One node of a result store's found-file tree: a find (or a result folder)
// with the two links of the tree. The node is 64 bytes in memory and in a
// stored tree; the scans fill the payload and the tree sets the links.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/tavro/containers/pool_ref.h"
#include "platform/win32/types.h"

namespace TAVRO::System::SpecialMemoryStructures {

struct TFoundFile {
    PoolRef Name;          // text in the store's pool; {0, 0} = no name
    PoolRef Extension;     // partition finds keep the drive number and source flags here
    uint64_t Start;        // bytes from the start of the partition; a partition find's boot sector
    uint64_t Size;         // bytes; a partition find's sectors
    FILETIME Times[3];     // UTC; zero except for file-record finds
    uint32_t FirstChild;   // 1-based node index; 0 = none
    uint32_t NextSibling;  // 1-based node index; 0 = none

    static constexpr size_t kStoredSize = 64;
    void Store(uint8_t* out) const;
    static TFoundFile Load(const uint8_t* in);
};

static_assert(sizeof(TFoundFile) == TFoundFile::kStoredSize);
static_assert(offsetof(TFoundFile, Name) == 0);
static_assert(offsetof(TFoundFile, Extension) == 8);
static_assert(offsetof(TFoundFile, Start) == 16);
static_assert(offsetof(TFoundFile, Size) == 24);
static_assert(offsetof(TFoundFile, Times) == 32);
static_assert(offsetof(TFoundFile, FirstChild) == 56);
static_assert(offsetof(TFoundFile, NextSibling) == 60);

inline void TFoundFile::Store(uint8_t* out) const {
    Name.Store(out);
    Extension.Store(out + 8);
    layout::PutLe64(out + 16, Start);
    layout::PutLe64(out + 24, Size);
    for (int i = 0; i < 3; ++i) {
        layout::PutLe32(out + 32 + 8 * i, Times[i].dwLowDateTime);
        layout::PutLe32(out + 36 + 8 * i, Times[i].dwHighDateTime);
    }
    layout::PutLe32(out + 56, FirstChild);
    layout::PutLe32(out + 60, NextSibling);
}

inline TFoundFile TFoundFile::Load(const uint8_t* in) {
    TFoundFile f{};
    f.Name = PoolRef::Load(in);
    f.Extension = PoolRef::Load(in + 8);
    f.Start = layout::Le64(in + 16);
    f.Size = layout::Le64(in + 24);
    for (int i = 0; i < 3; ++i) {
        f.Times[i].dwLowDateTime = layout::Le32(in + 32 + 8 * i);
        f.Times[i].dwHighDateTime = layout::Le32(in + 36 + 8 * i);
    }
    f.FirstChild = layout::Le32(in + 56);
    f.NextSibling = layout::Le32(in + 60);
    return f;
}

}  // namespace TAVRO::System::SpecialMemoryStructures

using TAVRO::System::SpecialMemoryStructures::PoolRef;
using TAVRO::System::SpecialMemoryStructures::TFoundFile;
