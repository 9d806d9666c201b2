// The scan settings out of range, one row each, that both engines' tests run
// through a format search of one crafted raw disk: what each engine says of
// the setting (nothing when it does not read it) and the size of the find at
// sector 17, which the default size of a find decides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scansettingcases {

// The disk: 4200 sectors of 512 bytes, with a signature at each of these
// sectors; the single-threaded scan reads it in buffers of 16 sectors (its
// last index is 262), the multithreaded one in 263 clusters of 8 KiB.
inline constexpr uint64_t kDiskSectors = 4200;
inline const std::vector<uint64_t> kFindSectors = {17, 300, 4100};
inline constexpr char kSignature[] = "SETTINGS!";

struct Case {
    std::string settings;       // lines of section MAIN
    std::string singleWarning;  // the single-threaded engine's line, or ""
    std::string multiWarning;   // the multithreaded engine's line, or ""
    uint64_t sizeAt17;          // the find at sector 17
};

inline std::vector<Case> Cases() {
    const std::string p = "Settings.ini: Core.GenericScan.";
    const uint64_t toEnd = (kDiskSectors - 17) * 512;
    const std::string maxZero = p + "MaxFileSizeMb=0 is outside 1 to 2047; the scan uses 2.";
    const std::string maxBig = p + "MaxFileSizeMb=4096 is outside 1 to 2047; the scan uses 2047.";
    const std::string maxLow = p + "MaxFileSizeMb=-7 is outside 1 to 2047; the scan uses 2.";
    return {
        {"", "", "", 2u << 20},
        {"Core.GenericScan.MaxFileSizeMb=0\n", maxZero, maxZero, 2u << 20},
        {"Core.GenericScan.MaxFileSizeMb=-7\n", maxLow, maxLow, 2u << 20},
        {"Core.GenericScan.MaxFileSizeMb=1\n", "", "", 1u << 20},
        {"Core.GenericScan.MaxFileSizeMb=4096\n", maxBig, maxBig, toEnd},
        {"Core.GenericScan.BufferSizeSectors=0\n",
         p + "BufferSizeSectors=0 is outside 1 to 131072; the scan uses 16.", "", 2u << 20},
        {"Core.GenericScan.BufferSizeSectors=2147483647\n",
         p + "BufferSizeSectors=2147483647 is outside 1 to 131072; the scan uses 131072.", "",
         2u << 20},
        {"Core.GenericScan.BufferIndex=2147483647\n",
         p + "BufferIndex=2147483647 is outside 0 to 262; the scan uses 0.", "", 2u << 20},
        {"Core.GenericScan.BufferIndex=-1\n",
         p + "BufferIndex=-1 is outside 0 to 262; the scan uses 0.", "", 2u << 20},
        {"Core.GenericScan.StartFrom=C2147483647\n", "",
         p + "StartFrom=C2147483647 is outside C0 to C263; the scan uses 0.", 2u << 20},
        {"Core.GenericScan.StartFrom=101\n", "",
         p + "StartFrom=101 is outside 0 to 100; the scan uses 0.", 2u << 20},
        {"Core.GenericScan.StartFrom=-1\n", "",
         p + "StartFrom=-1 is outside 0 to 100; the scan uses 0.", 2u << 20},
    };
}

}  // namespace scansettingcases
