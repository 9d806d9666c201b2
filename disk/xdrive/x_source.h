// The description of a source for the multithreaded engine: the same fields
// and meanings as VZ_Source, with an image-name block of its own.
#pragma once

#include <cstdint>

#include "disk/source/vz_source.h"

namespace ZEMTA {

// Room of the image-name block, terminator included.
constexpr uint32_t kXSourceNameRoom = 8192;

struct X_SOURCE {
    char* ImageFileName;  // a kXSourceNameRoom-byte block from valloc (NULL when none could be had)
    uint8_t DriveLetter;
    uint8_t PhysicalNumber;
    uint32_t Flags;        // VZ_FILE, VZ_PHYSICAL, VZ_CDROM, VZ_VOLUME
    uint64_t StartSector;  // 0 = the whole source, unless VZ_VOLUME

    X_SOURCE();
    ~X_SOURCE();
    X_SOURCE(const X_SOURCE&) = delete;
    X_SOURCE& operator=(const X_SOURCE&) = delete;

    // Copies the name into the block; false (nothing changed) when there is
    // no block or the name does not fit it.
    bool SetImageFileName(const char* name);
    // The same source as a VZ_Source, naming this block.
    VZ_Source Identity() const {
        return {ImageFileName, DriveLetter, PhysicalNumber, Flags, StartSector};
    }
};

}  // namespace ZEMTA
