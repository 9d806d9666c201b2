/*
 * Turns a stored DOS date and time into the class library's date-and-time text, through FILETIME,
 * SYSTEMTIME and TDateTime, keeping each thread's finished texts in a cache keyed by the packed
 * pair.
 */
#include "disk/fat/fat_dates.h"

#include <unordered_map>

#include "platform/vcl/sysutils.h"
#include "platform/win32/win32.h"

namespace {

std::string DateText(uint16_t date, uint16_t time) {
    FILETIME fileTime{};
    SYSTEMTIME systemTime{};
    if (!DosDateTimeToFileTime(date, time, &fileTime) ||
        !FileTimeToSystemTime(&fileTime, &systemTime))
        return "";
    return SystemTimeText(systemTime).value_or("");
}

}  // namespace

std::optional<std::string> SystemTimeText(const SYSTEMTIME& moment) {
    try {
        // EncodeDate and EncodeTime throw on an out-of-range field; the catch turns that into
        // nothing.
        vcl::TDateTime value =
            vcl::EncodeDate(moment.wYear, moment.wMonth, moment.wDay) +
            vcl::EncodeTime(moment.wHour, moment.wMinute, moment.wSecond, moment.wMilliseconds);
        return std::string(vcl::DateTimeToStr(value).c_str());
    } catch (...) {
        return std::nullopt;
    }
}

// Entries of one folder mostly share a few times; the text of each is built once.
std::string FatDateText(uint16_t date, uint16_t time) {
    thread_local std::unordered_map<uint32_t, std::string> texts;
    // Date in the high half, time in the low: date 0x5A21 and time 0x1234 give key 0x5A211234.
    uint32_t key = (static_cast<uint32_t>(date) << 16) | time;
    auto it = texts.find(key);
    if (it != texts.end()) return it->second;
    // At 4096 texts the whole cache is dropped. Empty texts for invalid values are cached too.
    if (texts.size() >= 4096) texts.clear();
    return texts.emplace(key, DateText(date, time)).first->second;
}
