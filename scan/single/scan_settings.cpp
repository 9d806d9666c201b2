#include "scan/single/scan_settings.h"

#include <algorithm>

#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"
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
ScanSetting Bound(const char* key, int64_t value, int64_t low, int64_t high, int64_t fallback) {
    if (value >= low && value <= high) return {value, {}};
    const int64_t used = value < low ? fallback : high;
    return {used, OutOfRange(key, std::to_string(value), std::to_string(low), std::to_string(high),
                             std::to_string(used))};
}

}  // namespace

ScanSetting CheckMaxFileSizeMb(int64_t value) {
    return Bound(Keys::CoreGenericScanMaxFileSizeMb, value, 1, kScanMaxFileSizeMbLimit, 2);
}

ScanSetting CheckBufferSizeSectors(int64_t value, uint32_t bytesPerSector) {
    const uint64_t bps = bytesPerSector > 0 ? bytesPerSector : 512;
    const auto most = static_cast<int64_t>(std::max<uint64_t>(1, kRawScanMaxBufferBytes / bps));
    return Bound(Keys::CoreGenericScanBufferSizeSectors, value, 1, most, 16);
}

ScanSetting CheckBufferIndex(int64_t value, uint64_t lastIndex) {
    if (value >= 0 && static_cast<uint64_t>(value) <= lastIndex) return {value, {}};
    return {0, OutOfRange(Keys::CoreGenericScanBufferIndex, std::to_string(value), "0",
                          std::to_string(lastIndex), "0")};
}

ScanSetting CheckStartFrom(bool isPercent, int64_t value, uint64_t count) {
    const uint64_t high = isPercent ? 100 : count;
    if (value >= 0 && static_cast<uint64_t>(value) <= high) {
        if (!isPercent) return {value, {}};
        // The share of the list, rounded down; 100 % is its end.
        const auto index =
            static_cast<unsigned __int128>(count) * static_cast<uint64_t>(value) / 100;
        return {static_cast<int64_t>(index), {}};
    }
    const std::string mark = isPercent ? "" : "C";
    return {0, OutOfRange(Keys::CoreGenericScanStartFrom, mark + std::to_string(value), mark + "0",
                          mark + std::to_string(high), "0")};
}

ScanSetting ReadMaxFileSizeMb() {
    return CheckMaxFileSizeMb(Settings::ReadInt(Keys::CoreGenericScanMaxFileSizeMb, 2));
}
