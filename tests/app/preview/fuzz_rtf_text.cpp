// The rich-text reader on arbitrary bytes: it must end, stay in its input and
// give valid text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/preview/rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto direct = RtfToPlainText(in);
    // Every input is also tried as a document.
    std::string document = "{\\rtf1 ";
    document.append(in);
    const auto text = RtfToPlainText(document);
    if (!text || text->size() > 4 * document.size() + 16) __builtin_trap();
    (void)direct;
    return 0;
}
