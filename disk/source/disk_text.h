// The user texts of the disk layer, looked up by number with their defaults.
#pragma once

#include <cstdint>
#include <string>

std::string DiskText(int code, const char* defaultText);

// ReportError with the text of `code`.
void ReportDiskText(void* sender, int code, const char* defaultText);
// ReportError with the system's text for the last error.
void ReportSystemError(void* sender);

// The line that says a source ends before its volume does (sectors counted
// from the start of the volume).
std::string ShortSourceText(uint64_t heldSectors, uint64_t volumeSectors);
// The start of a line that names files whose data lies wholly or partly past
// the end of a short source; the names follow it, a few to a line.
std::string PastEndFilesText();
