// The settings of the scans (Settings.ini, section MAIN) and the one rule
// each has for a value out of its range. Both engines take their values
// through these, so that a value out of range is treated alike and the
// message list names the setting, its value and what the scan uses instead.
//
//   Core.GenericScan.MaxFileSizeMb      both engines   1 to 2047 (default 2)
//   Core.GenericScan.BufferSizeSectors  single-thread  1 to 64 MiB of sectors (default 16)
//   Core.GenericScan.BufferIndex        single-thread  0 to the source's last buffer
//   Core.GenericScan.StartFrom          multithreaded  0 to 100 (%), or C0 to C and the
//                                                      length of the list of clusters
//   Core.GenericScan.SkipOverBadSectors both engines   true, or anything else (false)
//
// A size below its range is no size at all: the default stands. A size above
// it takes the largest. A start outside its range would read nothing (or
// nothing sensible): the scan starts at the beginning, as it does when the
// setting is absent.
// Core.IO.BufferSizeClusters is read by the listing and the recovery, not by
// either scan.
#pragma once

#include <cstdint>
#include <string>

// A setting's value as the scan uses it; `Note` is the line for the message
// list when the value read was out of range (empty when it was not).
struct ScanSetting {
    int64_t Value = 0;
    std::string Note;
};

// Largest default size of a find, in MiB: the size is counted in 32 bits.
inline constexpr int64_t kScanMaxFileSizeMbLimit = 2047;

ScanSetting CheckMaxFileSizeMb(int64_t value);
ScanSetting CheckBufferSizeSectors(int64_t value, uint32_t bytesPerSector);
// `lastIndex`: the index of the source's last buffer.
ScanSetting CheckBufferIndex(int64_t value, uint64_t lastIndex);
// The first index of the list of `count` clusters to read; `isPercent` and
// `value` as the setting's text gives them.
ScanSetting CheckStartFrom(bool isPercent, int64_t value, uint64_t count);

// The values read from Settings.ini, each checked by its rule.
ScanSetting ReadMaxFileSizeMb();
// The default size of a find with this many MiB, in bytes.
inline uint32_t MaxFileSizeBytes(int64_t mb) { return static_cast<uint32_t>(mb) << 20; }
