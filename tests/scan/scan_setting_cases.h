// The scan settings, one row each, that both engines' tests run through a
// format search of one crafted raw disk: what each engine says of a setting
// out of range (nothing when it does not read it), quoting it as Settings.ini
// holds it, and the size of the find at sector 17, which the default size of
// a find decides. A start an engine refuses gives no scan there: its row
// names the report that ends it (both engines read both forms of the start
// alike). A start past the beginning is said in one line, and the finds
// before it are not made.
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
    // The line both engines give as they start, or "".
    std::string startLine = {};
    // The sectors of the finds.
    std::vector<uint64_t> finds = kFindSectors;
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
    const auto sectorRefused = [](int64_t sector) {
        return "Start sector " + std::to_string(sector) +
               " lies outside the source: the last sector a scan may start at is 4199.";
    };
    const std::string page = "as \"Start scan from\" on the Generic Scan page of Options says ";
    const std::string notBefore = "; nothing before that sector is searched.";
    const auto fromSector = [&](uint64_t sector, const std::string& written) {
        return "The scan starts at sector " + std::to_string(sector) + " of 4200, " + page + "(" +
               p + "StartFrom=" + written + ")" + notBefore;
    };
    // A share of the 263 clusters of 16 sectors the multithreaded scan cuts
    // the disk into.
    const auto fromShare = [&](uint64_t index, const std::string& written) {
        return "The scan starts at sector " + std::to_string(index * 16) + " of 4200, after " +
               std::to_string(index) + " of the 263 clusters it reads (" + written + " %), " +
               page + "(" + p + "StartFrom=" + written + ")" + notBefore;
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
         2u << 20, sectorRefused(2147483647), sectorRefused(2147483647)},
        {"Core.GenericScan.StartFrom=C99999999999\n", pastEnd("C99999999999"),
         pastEnd("C99999999999"), 2u << 20, sectorRefused(2147483647), sectorRefused(2147483647)},
        // The first sector past the end, and one before the start.
        {"Core.GenericScan.StartFrom=C4200\n", pastEnd("C4200"), pastEnd("C4200"), 2u << 20,
         sectorRefused(4200), sectorRefused(4200)},
        {"Core.GenericScan.StartFrom=C-1\n", pastEnd("C-1"), pastEnd("C-1"), 2u << 20,
         sectorRefused(-1), sectorRefused(-1)},
        // A percentage is taken of the list, rounded toward zero.
        {"Core.GenericScan.StartFrom=101\n",
         p + "StartFrom=101 is outside 0 to 100; the scan does not start.",
         p + "StartFrom=101 is outside 0 to 100; the scan does not start.", 2u << 20, refused(265),
         refused(265)},
        {"Core.GenericScan.StartFrom=-1\n",
         p + "StartFrom=-1 is outside 0 to 100; the scan does not start.",
         p + "StartFrom=-1 is outside 0 to 100; the scan does not start.", 2u << 20, refused(-2),
         refused(-2)},
        // A start sector inside a buffer or a cluster: the find at sector 17,
        // in the first buffer of 64 sectors and in the second cluster, is
        // found from sector 1 and from 17, not from 18.
        {"Core.GenericScan.BufferSizeSectors=64\nCore.GenericScan.StartFrom=C1\n", "", "", 2u << 20,
         "", "", fromSector(1, "C1")},
        {"Core.GenericScan.StartFrom=C17\n", "", "", 2u << 20, "", "", fromSector(17, "C17")},
        {"Core.GenericScan.StartFrom=C18\n",
         "",
         "",
         2u << 20,
         "",
         "",
         fromSector(18, "C18"),
         {300, 4100}},
        // The last sector: the find at 4100 lies before it.
        {"Core.GenericScan.StartFrom=C4199\n",
         "",
         "",
         2u << 20,
         "",
         "",
         fromSector(4199, "C4199"),
         {}},
        // 50 % of 263 clusters is 131 of them: sector 2096.
        {"Core.GenericScan.StartFrom=50\n", "", "", 2u << 20, "", "", fromShare(131, "50"), {4100}},
        {"Core.GenericScan.StartFrom=1\n",
         "",
         "",
         2u << 20,
         "",
         "",
         fromShare(2, "1"),
         {300, 4100}},
        // The end of the list: nothing is read.
        {"Core.GenericScan.StartFrom=100\n",
         "",
         "",
         2u << 20,
         "",
         "",
         "The scan reads nothing: \"Start scan from\" on the Generic Scan page of Options starts "
         "it after the last of the 263 clusters it reads (" +
             p + "StartFrom=100).",
         {}},
        // The beginning, in either form, says nothing.
        {"Core.GenericScan.StartFrom=C0\n", "", "", 2u << 20},
    };
}

}  // namespace scansettingcases
