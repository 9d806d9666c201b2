/*
 * Gives each X_SOURCE a name block of its own from the page allocator and frees it on destruction;
 * copying is deleted, so no two objects free one block.
 */
#include "disk/xdrive/x_source.h"

#include <cstring>

#include "core/tavro/memory/valloc.h"

namespace ZEMTA {

X_SOURCE::X_SOURCE()
    : ImageFileName(static_cast<char*>(TAVRO::System::Memory::valloc(kXSourceNameRoom))),
      DriveLetter(0),
      PhysicalNumber(0),
      Flags(0),
      StartSector(0) {}

X_SOURCE::~X_SOURCE() {
    TAVRO::System::Memory::vfree(ImageFileName);
    ImageFileName = nullptr;
}

bool X_SOURCE::SetImageFileName(const char* name) {
    if (!ImageFileName || !name) return false;
    size_t n = std::strlen(name);
    // A name of 8191 characters fits; one of 8192 does not.
    if (n >= kXSourceNameRoom) return false;
    std::memcpy(ImageFileName, name, n + 1);
    return true;
}

}  // namespace ZEMTA
