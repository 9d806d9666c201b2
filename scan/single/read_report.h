// What the message list says about how a scan read its source, in one
// wording for both engines: a run of unreadable sectors read as zeros, the
// end of a complete scan, and an early end, with where it came and why. The
// user who tries both engines on one damaged disk reads the same lines.
//
// Each line is one numbered user text with numbered places, so that a
// translation may put the numbers where its language wants them.
#pragma once

#include <cstdint>
#include <string>

#include "disk/source/disk_text.h"
#include "disk/source/drive_geometry.h"
#include "platform/win32/types.h"

// Where a scan that ended early had come to.
struct ScanEndPlace {
    enum Kind : uint8_t {
        Untold,      // nothing to say (the reading had ended when the scan failed)
        AtSector,    // at `Sector` of `TotalSectors`, counted from the start of the source
        BeforeRead,  // before the first sector was read
    };
    Kind Where = Untold;
    uint64_t Sector = 0;
    uint64_t TotalSectors = 0;
};

// The warning a scan gives once as it starts to read a source that ends
// before its volume does, in the words the listing gave when the source was
// loaded; "" for a source that holds its whole volume.
template <class ClusterCount>
std::string ShortSourceScanText(const DriveGeometry<ClusterCount>& drive) {
    if (drive.VolumeSectors <= drive.TotalSectors) return {};
    const uint64_t bps = drive.BytesPerSector > 0 ? uint64_t(drive.BytesPerSector) : 512;
    return ShortSourceText(drive.VolumeSectors, bps, drive.SourceBytes);
}

// "nothing found", "3 found".
std::string FoundText(uint64_t found);
// The warning for a run of `count` sectors from `first` (counted from the
// start of the scanned source) that the scan read as zeros.
std::string SkippedRunText(uint64_t first, uint64_t count, DWORD error);
// The line of a scan that read its whole source; `skippedRuns` runs of
// unreadable sectors were read as zeros on the way.
std::string ScanCompleteText(uint64_t found, uint32_t skippedRuns);

// The lines of a scan that ended early; each says what was found so far and
// that the results are incomplete.
std::string ScanStoppedText(const ScanEndPlace& place, uint64_t found);
std::string ScanFailedText(const ScanEndPlace& place, uint64_t found);
std::string ScriptFailedText(uint64_t sector, uint64_t totalSectors, uint64_t found);
std::string UnreadableEndText(uint64_t sector, uint64_t totalSectors, DWORD error, uint64_t found);
std::string NotReadText(uint64_t found);

// Why a scan reads the whole of a FAT or NTFS volume, not only its free
// space: the listing could not read the volume's file system, or the scan
// could not read which of its clusters are free. Both engines say it once,
// as a warning, before they read.
enum class WholeVolumeCause : uint8_t { FileSystemUnreadable, FreeSpaceUnreadable };
std::string WholeVolumeText(WholeVolumeCause cause);

// After an end at a sector that cannot be read: the line that names the
// setting which would have passed over it, when the setting is off and the
// medium is damaged there; "" otherwise. A line of its own, so that each
// fits the message list.
std::string SkipAdviceText(DWORD error, bool skipping);
