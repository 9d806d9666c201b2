// The search history's parser over arbitrary bytes: never a crash, and what
// it accepts is a list the program could have written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/search_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> masks = {"kept"};
    if (!ParseSearchHistory(bytes, masks)) {
        if (masks != std::vector<std::string>{"kept"}) std::abort();
        return 0;
    }
    if (masks.size() > kSearchHistoryLimit) std::abort();
    for (const std::string& mask : masks)
        if (mask.find_first_of("\r\n") != std::string::npos || mask.find('\0') != std::string::npos)
            std::abort();
    return 0;
}
