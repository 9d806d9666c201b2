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
