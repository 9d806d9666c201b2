// The rich-text reader on arbitrary bytes: it must end, stay in its input and
// keep what it gives the view within its bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/preview/rtf_text.h"

namespace {

void Check(std::string_view document) {
    const auto runs = ReadRtf(document);
    if (!runs) return;
    if (runs->size() > kRtfMaxRuns) __builtin_trap();
    size_t text = 0;
    for (const TTextRun& run : *runs) {
        if (run.Text.empty()) __builtin_trap();
        if (run.Style.Size != 0 &&
            (run.Style.Size < kRtfMinPoints || run.Style.Size > kRtfMaxPoints))
            __builtin_trap();
        text += run.Text.size();
    }
    if (text > 4 * document.size() + 16) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    Check(in);
    // Every input is also tried as a document.
    std::string document = "{\\rtf1 ";
    document.append(in);
    if (!ReadRtf(document)) __builtin_trap();
    Check(document);
    return 0;
}
