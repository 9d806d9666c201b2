// The date texts of a FAT directory entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win32/types.h"

// The class library's date-and-time text of a stored DOS date and time, shown
// as stored (no conversion between local time and UTC); "" when the value is
// not a valid date or time (a date of 0 among them).
std::string FatDateText(uint16_t date, uint16_t time);

// The class library's date-and-time text of a calendar moment; nothing when
// the class library refuses the date or the time.
std::optional<std::string> SystemTimeText(const SYSTEMTIME& moment);
