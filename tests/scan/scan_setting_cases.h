// The scan settings out of range, one row each, that both engines' tests run
// through a format search of one crafted raw disk: what each engine says of
// the setting (nothing when it does not read it), quoting it as Settings.ini
// holds it, and the size of the find at sector 17, which the default size of
// a find decides. A start the multithreaded engine refuses gives no scan
// there: its row names the report that ends it.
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
    // The multithreaded engine's report when it refuses to start, or "".
    std::string multiRefusal = {};
};

inline std::vector<Case> Cases() {
    const std::string p = "Settings.ini: Core.GenericScan.";
    const uint64_t toEnd = (kDiskSectors - 17) * 512;
    const std::string maxZero = p + "MaxFileSizeMb=0 is outside 1 to 2047; the scan uses 2.";
    const std::string maxBig = p + "MaxFileSizeMb=4096 is outside 1 to 2047; the scan uses 2047.";
    const std::string maxLow = p + "MaxFileSizeMb=-7 is outside 1 to 2047; the scan uses 2.";
    // Quoted as written, not as the number read from it.
    const std::string maxText = p + "MaxFileSizeMb=abc is outside 1 to 2047; the scan uses 2.";
    const std::string maxHuge =
        p + "MaxFileSizeMb=99999999999 is outside 1 to 2047; the scan uses 2047.";
    const auto refused = [](int64_t current) {
        return "Cluster index is out of bounds. Current = " + std::to_string(current) +
               ". Max = 263 .";
    };
    return {
        {"", "", "", 2u << 20},
        {"Core.GenericScan.MaxFileSizeMb=0\n", maxZero, maxZero, 2u << 20},
        {"Core.GenericScan.MaxFileSizeMb=-7\n", maxLow, maxLow, 2u << 20},
        {"Core.GenericScan.MaxFileSizeMb=1\n", "", "", 1u << 20},
        {"Core.GenericScan.MaxFileSizeMb=4096\n", maxBig, maxBig, toEnd},
        {"Core.GenericScan.MaxFileSizeMb=abc\n", maxText, maxText, 2u << 20},
        {"Core.GenericScan.MaxFileSizeMb=99999999999\n", maxHuge, maxHuge, toEnd},
        {"Core.GenericScan.BufferSizeSectors=0\n",
         p + "BufferSizeSectors=0 is outside 1 to 131072; the scan uses 16.", "", 2u << 20},
        {"Core.GenericScan.BufferSizeSectors=2147483647\n",
         p + "BufferSizeSectors=2147483647 is outside 1 to 131072; the scan uses 131072.", "",
         2u << 20},
        {"Core.GenericScan.BufferSizeSectors=abc\n",
         p + "BufferSizeSectors=abc is outside 1 to 131072; the scan uses 16.", "", 2u << 20},
        {"Core.GenericScan.BufferIndex=2147483647\n",
         p + "BufferIndex=2147483647 is outside 0 to 262; the scan uses 0.", "", 2u << 20},
        {"Core.GenericScan.BufferIndex=-1\n",
         p + "BufferIndex=-1 is outside 0 to 262; the scan uses 0.", "", 2u << 20},
        {"Core.GenericScan.BufferIndex=99999999999\n",
         p + "BufferIndex=99999999999 is outside 0 to 262; the scan uses 0.", "", 2u << 20},
        {"Core.GenericScan.StartFrom=C2147483647\n", "",
         p + "StartFrom=C2147483647 is outside C0 to C263; the scan does not start.", 2u << 20,
         refused(2147483647)},
        {"Core.GenericScan.StartFrom=C99999999999\n", "",
         p + "StartFrom=C99999999999 is outside C0 to C263; the scan does not start.", 2u << 20,
         refused(2147483647)},
        // A percentage is taken of the list, rounded toward zero.
        {"Core.GenericScan.StartFrom=101\n", "",
         p + "StartFrom=101 is outside 0 to 100; the scan does not start.", 2u << 20, refused(265)},
        {"Core.GenericScan.StartFrom=-1\n", "",
         p + "StartFrom=-1 is outside 0 to 100; the scan does not start.", 2u << 20, refused(-2)},
    };
}

}  // namespace scansettingcases
