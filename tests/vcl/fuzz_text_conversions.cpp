// The strict text conversions take whatever a user or a file hands them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vcl/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnsiString text(std::string(reinterpret_cast<const char*>(data), size));
    try {
        TDateTime value = StrToDateTime(text);
        // What parses prints back and parses to the same value.
        if (StrToDateTime(DateTimeToStr(value)) != value) __builtin_trap();
    } catch (const EConvertError&) {
    }
    try {
        int value = StrToInt(text);
        if (StrToInt(IntToStr(value)) != value) __builtin_trap();
    } catch (const EConvertError&) {
    }
    (void)AnsiUpperCase(text);
    (void)ExtractFileExt(text);
    (void)text.SubString(static_cast<int>(size % 7) - 2, static_cast<int>(size % 5) - 1);
    return 0;
}
