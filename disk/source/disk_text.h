// The user texts of the disk layer, looked up by number with their defaults.
#pragma once

#include <string>

std::string DiskText(int code, const char* defaultText);

// ReportError with the text of `code`.
void ReportDiskText(void* sender, int code, const char* defaultText);
// ReportError with the system's text for the last error.
void ReportSystemError(void* sender);
