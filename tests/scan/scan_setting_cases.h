// The scan settings out of range, one row each, that both engines' tests run
// through a format search of one crafted raw disk: what each engine says of
// the setting (nothing when it does not read it), quoting it as Settings.ini
// holds it, and the size of the find at sector 17, which the default size of
// a find decides. A start an engine refuses gives no scan there: its row
// names the report that ends it (a start sector past the disk's end is
// refused by both, a percentage is read by the multithreaded engine alone).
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
    // The single-threaded engine's, or "".
    std::string singleRefusal = {};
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
    const auto refused = [](int64_t current, int64_t most = 263) {
        return "Cluster index is out of bounds. Current = " + std::to_string(current) +
               ". Max = " + std::to_string(most) + " .";
    };
    // A start sector is one of the disk's 4200.
    const auto pastEnd = [&](const std::string& written) {
        return p + "StartFrom=" + written + " is outside C0 to C4199; the scan does not start.";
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
        {"Core.GenericScan.StartFrom=C2147483647\n", pastEnd("C2147483647"), pastEnd("C2147483647"),
         2u << 20, refused(2147483647, 4199), refused(2147483647, 4199)},
        {"Core.GenericScan.StartFrom=C99999999999\n", pastEnd("C99999999999"),
         pastEnd("C99999999999"), 2u << 20, refused(2147483647, 4199), refused(2147483647, 4199)},
        // The first sector past the end, and one before the start.
        {"Core.GenericScan.StartFrom=C4200\n", pastEnd("C4200"), pastEnd("C4200"), 2u << 20,
         refused(4200, 4199), refused(4200, 4199)},
        {"Core.GenericScan.StartFrom=C-1\n", pastEnd("C-1"), pastEnd("C-1"), 2u << 20,
         refused(-1, 4199), refused(-1, 4199)},
        // A percentage is taken of the list, rounded toward zero.
        {"Core.GenericScan.StartFrom=101\n", "",
         p + "StartFrom=101 is outside 0 to 100; the scan does not start.", 2u << 20, refused(265)},
        {"Core.GenericScan.StartFrom=-1\n", "",
         p + "StartFrom=-1 is outside 0 to 100; the scan does not start.", 2u << 20, refused(-2)},
    };
}

}  // namespace scansettingcases
