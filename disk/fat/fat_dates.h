// The date texts of a FAT directory entry.
#pragma once

#include <cstdint>
#include <string>

// The class library's date-and-time text of a stored DOS date and time, shown
// as stored (no conversion between local time and UTC); "" when the value is
// not a valid date or time (a date of 0 among them).
std::string FatDateText(uint16_t date, uint16_t time);
