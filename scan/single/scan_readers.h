// The three readers of the single-threaded scan. Each publishes its counters
// and the source's cancel flag through the ThreadStatus, clears the flag at
// its start and stops at the next buffer or cluster once it is raised.
#pragma once

#include <cstdint>

#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "scan/single/scan_settings.h"
#include "scan/single/scanner.h"

// Largest buffer the raw reader takes, whatever the settings ask for.
inline constexpr uint64_t kRawScanMaxBufferBytes = 64ull << 20;

// Every sector of the source, in buffers of sectorsPerBuffer sectors from
// buffer firstBufferIndex on, or from the scanner's start sector when that
// lies later; the last buffer holds the rest (possibly 0 sectors). Both
// numbers go through their settings' rules, and a line about one quotes it
// as Settings.ini holds it when it was read from there. False on an
// allocation failure, an unreadable sector that is not skipped, or a start
// share outside the source's clusters.
bool RawScanDisk(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                 TScanBufferCallback callback, void* context, const SettingNumber& sectorsPerBuffer,
                 const SettingNumber& firstBufferIndex, bool skipBadSectors = false);
// The free clusters of a FAT12/16/32 volume by its loaded FAT, one per call.
// False when the source is not FAT or has no loaded FAT.
bool FatEnumFreeClusters(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                         TScanBufferCallback callback, void* context, const uint8_t* fat,
                         bool skipBadSectors = false);
// The free clusters of an NTFS volume by its volume bitmap, one per call.
// False when the source is not NTFS, or when its bitmap cannot be read: then
// nothing is read or said, and the scanner's End is Unlisted.
bool NtEnumFreeClusters(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                        TScanBufferCallback callback, void* context, bool skipBadSectors = false);
// Each reader reads runs of sectors in large pieces and hands them on in
// order; with skipBadSectors an unreadable sector reads as zeros (reported
// once per run of them), otherwise the reading ends before it. The
// scanner's End says how the reading ended. Each takes the start setting
// on what it reads (TScanner::BeginAt) and hands nothing on before the
// scanner's FirstSector: the cluster or buffer that holds it is handed on
// from that sector.
