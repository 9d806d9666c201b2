#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

// Sector count and sector size of a disk device (or an image standing for one)
// from the geometry requests; false when the source answers neither.
bool QueryDiskGeometry(HANDLE handle, uint64_t& sectors, uint32_t& sectorSize);
