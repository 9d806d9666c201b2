// Date cells from any bytes: parsing and comparing never read outside the
// text and keep the order antisymmetric.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/tavro/text/dates.h"
#include "core/tavro/text/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t cut = all.find('|');
    const std::string_view a = all.substr(0, cut);
    const std::string_view b =
        cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
    ParseDateText(a);
    if (CompareDateTexts(a, b) != -CompareDateTexts(b, a)) std::abort();
    // The same halves as a name and a mask.
    MatchMask(a, b);
    MatchesMaskList(a, b);
    return 0;
}
