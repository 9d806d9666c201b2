#include "scan/single/scan_settings.h"

#include <algorithm>

#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/strings/tstr.h"
#include "core/tavro/text/lang.h"
#include "disk/source/engine_opening.h"
#include "scan/single/scan_readers.h"

namespace {

namespace Keys = Settings::Keys;

std::string OutOfRange(const char* key, const std::string& value, const std::string& low,
                       const std::string& high, const std::string& used) {
    return LangFill(g(278, "Settings.ini: %1=%2 is outside %3 to %4; the scan uses %5."),
                    {key, value, low, high, used});
}

// A size: below the range there is no size at all, and the default stands;
// above it, the largest size.
ScanSetting Bound(const char* key, const SettingNumber& value, int64_t low, int64_t high,
                  int64_t fallback) {
    if (value.Value >= low && value.Value <= high) return {value.Value, {}};
    const int64_t used = value.Value < low ? fallback : high;
    return {used, OutOfRange(key, value.Quoted(), std::to_string(low), std::to_string(high),
                             std::to_string(used))};
}

std::string StartNotTaken(const std::string& written, const std::string& low,
                          const std::string& high) {
    return LangFill(g(310,
                      "Settings.ini: %1=%2 is outside %3 to %4; the scan does not "
                      "start."),
                    {Keys::CoreGenericScanStartFrom, written, low, high});
}

}  // namespace

SettingNumber ReadSettingNumber(const char* key, int defaultValue) {
    const int value = Settings::ReadInt(key, defaultValue);
    return {value, Settings::ReadString(key, std::to_string(defaultValue).c_str())};
}

ScanSetting CheckMaxFileSizeMb(const SettingNumber& value) {
    return Bound(Keys::CoreGenericScanMaxFileSizeMb, value, 1, kScanMaxFileSizeMbLimit, 2);
}

ScanSetting CheckBufferSizeSectors(const SettingNumber& value, uint32_t bytesPerSector) {
    const uint64_t bps = bytesPerSector > 0 ? bytesPerSector : 512;
    const auto most = static_cast<int64_t>(std::max<uint64_t>(1, kRawScanMaxBufferBytes / bps));
    return Bound(Keys::CoreGenericScanBufferSizeSectors, value, 1, most, 16);
}

ScanSetting CheckBufferIndex(const SettingNumber& value, uint64_t lastIndex) {
    if (value.Value >= 0 && static_cast<uint64_t>(value.Value) <= lastIndex)
        return {value.Value, {}};
    return {0, OutOfRange(Keys::CoreGenericScanBufferIndex, value.Quoted(), "0",
                          std::to_string(lastIndex), "0")};
}

StartFrom ParseStartFromText(const std::string& text) {
    StartFrom start;
    start.Written = text;
    start.IsSector = !text.empty() && text[0] == 'C';
    // The same rule as every other number setting.
    start.Value = TAVRO::System::Strings::TStr(start.IsSector ? text.substr(1) : text).ToInt();
    return start;
}

StartFrom ReadStartFrom() {
    return ParseStartFromText(Settings::ReadString(Keys::CoreGenericScanStartFrom, "0"));
}

ScanSetting CheckStartSector(int64_t sector, uint64_t sourceSectors, const std::string& written) {
    // Sector 0 to the source's last; a source of no sectors has no start.
    if (sector >= 0 && static_cast<uint64_t>(sector) < sourceSectors) return {sector, {}};
    const uint64_t last = sourceSectors > 0 ? sourceSectors - 1 : 0;
    return {sector, StartNotTaken(written.empty() ? "C" + std::to_string(sector) : written, "C0",
                                  "C" + std::to_string(last))};
}

ScanSetting CheckStartPercent(int64_t percent, uint64_t count, const std::string& written) {
    const auto total = static_cast<__int128>(std::min<uint64_t>(count, INT64_MAX));
    // A share of the list is rounded toward zero; 100 % is its end, where
    // nothing is left to read.
    const __int128 wanted = total * percent / 100;
    const auto index = static_cast<int64_t>(std::clamp<__int128>(wanted, INT64_MIN, INT64_MAX));
    if (wanted >= 0 && wanted <= total) return {index, {}};
    return {index, StartNotTaken(written.empty() ? std::to_string(percent) : written, "0", "100")};
}

std::string StartRefusedText(int64_t current, int64_t most) {
    return "Cluster index is out of bounds. Current = " + std::to_string(current) +
           ". Max = " + std::to_string(most) + " .";
}

std::string StartSectorRefusedText(int64_t sector, uint64_t sourceSectors) {
    const uint64_t last = sourceSectors > 0 ? sourceSectors - 1 : 0;
    return LangFill(
        g(583,
          "Start sector %1 lies outside the source: the last sector a scan may start at is "
          "%2."),
        {std::to_string(sector), std::to_string(last)});
}

uint64_t ShareClusterSectors(int32_t sectorsPerCluster, int32_t bytesPerSector) {
    if (sectorsPerCluster > 0) return static_cast<uint64_t>(sectorsPerCluster);
    const RawClusters raw = RawClustersOf(kXOpening, bytesPerSector > 0 ? bytesPerSector : 512);
    return raw.sectorsPerCluster > 0 ? static_cast<uint64_t>(raw.sectorsPerCluster) : 1;
}

std::string StartLineText(const StartFrom& start, uint64_t sector, uint64_t totalSectors,
                          uint64_t index, uint64_t count) {
    if (start.Value == 0) return {};
    const std::string number = std::to_string(start.Value);
    const std::string written = !start.Written.empty() ? start.Written
                                : start.IsSector       ? "C" + number
                                                       : number;
    const char* key = Keys::CoreGenericScanStartFrom;
    if (start.IsSector)
        return LangFill(g(580,
                          "The scan starts at sector %1 of %2, as \"Start scan from\" on the "
                          "Generic Scan page of Options says (Settings.ini: %3=%4); nothing "
                          "before that sector is searched."),
                        {std::to_string(sector), std::to_string(totalSectors), key, written});
    if (index >= count)
        return LangFill(g(582,
                          "The scan reads nothing: \"Start scan from\" on the Generic Scan page "
                          "of Options starts it after the last of the %1 clusters it reads "
                          "(Settings.ini: %2=%3)."),
                        {std::to_string(count), key, written});
    return LangFill(g(581,
                      "The scan starts at sector %1 of %2, after %3 of the %4 clusters it reads "
                      "(%5 %), as \"Start scan from\" on the Generic Scan page of Options says "
                      "(Settings.ini: %6=%7); nothing before that sector is searched."),
                    {std::to_string(sector), std::to_string(totalSectors), std::to_string(index),
                     std::to_string(count), number, key, written});
}

ScanSetting ReadMaxFileSizeMb() {
    return CheckMaxFileSizeMb(ReadSettingNumber(Keys::CoreGenericScanMaxFileSizeMb, 2));
}

int64_t ReadMaxFileSizeMbValue() {
    return CheckMaxFileSizeMb(Settings::ReadInt(Keys::CoreGenericScanMaxFileSizeMb, 2)).Value;
}
