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
    try {
        vcl::TDateTime value =
            vcl::EncodeDate(systemTime.wYear, systemTime.wMonth, systemTime.wDay) +
            vcl::EncodeTime(systemTime.wHour, systemTime.wMinute, systemTime.wSecond,
                            systemTime.wMilliseconds);
        return vcl::DateTimeToStr(value).c_str();
    } catch (...) {
        return "";
    }
}

}  // namespace

// Entries of one folder mostly share a few times; the text of each is built once.
std::string FatDateText(uint16_t date, uint16_t time) {
    thread_local std::unordered_map<uint32_t, std::string> texts;
    uint32_t key = (static_cast<uint32_t>(date) << 16) | time;
    auto it = texts.find(key);
    if (it != texts.end()) return it->second;
    if (texts.size() >= 4096) texts.clear();
    return texts.emplace(key, DateText(date, time)).first->second;
}
