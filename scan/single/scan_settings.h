// The settings of the scans (Settings.ini, section MAIN) and the one rule
// each has for a value out of its range. Both engines take their values
// through these, so that a value out of range is treated alike and the
// message list names the setting, its value as written in the file and what
// the scan does instead.
//
//   Core.GenericScan.MaxFileSizeMb      both engines   1 to 2047 (default 2)
//   Core.GenericScan.BufferSizeSectors  single-thread  1 to 64 MiB of sectors (default 16)
//   Core.GenericScan.BufferIndex        single-thread  0 to the source's last buffer
//   Core.GenericScan.StartFrom          both engines   C and a sector of the source (C0 to
//                                                      its last), or 0 to 100 (% of the
//                                                      list of clusters to read)
//   Core.GenericScan.SkipOverBadSectors both engines   true, or anything else (false)
//
// A size below its range is no size at all: the default stands. A size above
// it takes the largest. A first buffer past the end of the source would read
// nothing: the single-threaded scan starts at the beginning, as it does when
// the setting is absent. A start sector is the one the Options dialog names:
// both engines read from that sector on (the cluster that holds it is read
// from there), and refuse a sector before the source or past its end (the
// scan does not start, and says why). A percentage is taken of the length of
// the list of clusters to read (rounded toward zero): the scan reads from
// the first sector of the cluster at that place, and is refused only when
// the place lies outside the list. Either way a scan that does not start at
// the beginning says, as it starts, from which sector it reads and why.
// Core.IO.BufferSizeClusters is read by the listing and the recovery, not by
// either scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// A setting's value as the scan uses it; `Note` is the line for the message
// list when the value read was out of range (empty when it was not).
struct ScanSetting {
    int64_t Value = 0;
    std::string Note;
};

// A number setting as the scan reads it: the number the settings reader
// takes from the text (digits up to the first other character, within the
// int range; no digits give 0) and the text as the file holds it, which is
// what a line about the setting quotes. A number given without its text
// (not read from the file) is quoted as the number.
struct SettingNumber {
    SettingNumber(int64_t value = 0) : Value(value) {}
    SettingNumber(int64_t value, std::string written) : Value(value), Written(std::move(written)) {}
    std::string Quoted() const { return Written ? *Written : std::to_string(Value); }

    int64_t Value;
    std::optional<std::string> Written;
};

// The number and the text of a key (its default when the key is absent).
SettingNumber ReadSettingNumber(const char* key, int defaultValue);

// Largest default size of a find, in MiB: the size is counted in 32 bits.
inline constexpr int64_t kScanMaxFileSizeMbLimit = 2047;

ScanSetting CheckMaxFileSizeMb(const SettingNumber& value);
ScanSetting CheckBufferSizeSectors(const SettingNumber& value, uint32_t bytesPerSector);
// `lastIndex`: the index of the source's last buffer.
ScanSetting CheckBufferIndex(const SettingNumber& value, uint64_t lastIndex);
// "Core.GenericScan.StartFrom" as the Options dialog stores it: a capital C
// and the first sector to read, or a share of the clusters to read in
// percent. The number is read as the settings reader reads one: blanks, one
// sign and the digits up to the first other character, within the int
// range; no digits give 0.
struct StartFrom {
    bool IsSector = false;
    int32_t Value = 0;
    std::string Written;  // the text as Settings.ini holds it
};
StartFrom ParseStartFromText(const std::string& text);
StartFrom ReadStartFrom();

// A start sector of a source of `sourceSectors` sectors, counted from its
// first; `written` is the setting's text (the number is quoted when it is
// empty). Outside the source, `Value` is the sector asked for and `Note` the
// line that says the scan does not start.
ScanSetting CheckStartSector(int64_t sector, uint64_t sourceSectors,
                             const std::string& written = {});
// The first index of the list of `count` clusters to read for a share of
// `percent`; out of range as above.
ScanSetting CheckStartPercent(int64_t percent, uint64_t count, const std::string& written = {});
// The report of a share that is refused, before the line that names the
// setting: the place in the list asked for and the list's length.
std::string StartRefusedText(int64_t current, int64_t most);
// The report of a start sector that is refused, before the line that names
// the setting: the sector asked for and the last one of the source.
std::string StartSectorRefusedText(int64_t sector, uint64_t sourceSectors);
// The clusters a share of a source read whole is taken of, in sectors: its
// volume's own clusters, or, on a source without a file system, the clusters
// the multithreaded scan cuts a whole disk into; so that both engines count
// one list.
uint64_t ShareClusterSectors(int32_t sectorsPerCluster, int32_t bytesPerSector);
// The line a scan gives as it starts when the setting moves its start past
// the beginning ("" when it does not: C0 or 0): the sector it reads from, of
// the source's `totalSectors`, and the setting that says so; for a share,
// also the `index` clusters of the `count` to read that it passes over, or,
// at the end of the list, that it reads nothing.
std::string StartLineText(const StartFrom& start, uint64_t sector, uint64_t totalSectors,
                          uint64_t index, uint64_t count);

// The values read from Settings.ini, each checked by its rule.
ScanSetting ReadMaxFileSizeMb();
// The value alone, as each find of the single-threaded scan reads it: one
// read of the file, and no line (the scan's start has given it).
int64_t ReadMaxFileSizeMbValue();
// The default size of a find with this many MiB, in bytes.
inline uint32_t MaxFileSizeBytes(int64_t mb) { return static_cast<uint32_t>(mb) << 20; }
