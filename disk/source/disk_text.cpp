#include "disk/source/disk_text.h"

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"

std::string DiskText(int code, const char* defaultText) {
    return g(code, std::string_view(defaultText ? defaultText : ""));
}

void ReportDiskText(void* sender, int code, const char* defaultText) {
    std::string text = DiskText(code, defaultText);
    ReportError(sender, text.c_str());
}

void ReportSystemError(void* sender) { ReportError(sender, static_cast<const char*>(nullptr)); }

std::string ShortSourceText(uint64_t heldSectors, uint64_t volumeSectors) {
    return "The source ends after " + std::to_string(heldSectors) + " of the volume's " +
           std::to_string(volumeSectors) + " sectors: what lies past its end reads as zeros.";
}

std::string PastEndFilesText() {
    return "Past the end of the source (cannot be recovered whole): ";
}
