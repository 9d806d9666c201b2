// One node of a result store's found-file tree: a find (or a result folder)
// with the two links of the tree. The scans fill the payload and the tree
// sets the links.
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
};

static_assert(sizeof(TFoundFile) == 64);
static_assert(offsetof(TFoundFile, Name) == 0);
static_assert(offsetof(TFoundFile, Extension) == 8);
static_assert(offsetof(TFoundFile, Start) == 16);
static_assert(offsetof(TFoundFile, Size) == 24);
static_assert(offsetof(TFoundFile, Times) == 32);
static_assert(offsetof(TFoundFile, FirstChild) == 56);
static_assert(offsetof(TFoundFile, NextSibling) == 60);

}  // namespace TAVRO::System::SpecialMemoryStructures

using TAVRO::System::SpecialMemoryStructures::PoolRef;
using TAVRO::System::SpecialMemoryStructures::TFoundFile;
