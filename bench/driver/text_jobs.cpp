// The lookups that every row of a walk or a listing makes: language texts
// through g and settings through the 8-bit and the wide readers, on the
// run's own Settings.ini and Languages/English.txt.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/driver/jobs.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/builtin_texts.h"
#include "core/tavro/text/lang.h"
#include "core/zemta/zemta_settings.h"

namespace bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The whole file in one read, as a reader that parses it on every call must
// take it at least.
uint64_t ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string data(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<uint64_t>(in.gcount());
}

// One lookup of each kind for one built-in text; the sum keeps the compiler
// from dropping the calls.
uint64_t LookUp(const BuiltInText& text) {
    namespace K = Settings::Keys;
    uint64_t sum = g(text.Code, text.Default).size();
    sum += Settings::ReadBool(K::UIDisableWarnings, false) ? 1 : 0;
    sum += static_cast<uint64_t>(ZEMTA::Settings::ReadInt(K::CoreGenericScanMaxFileSizeMb, 2));
    return sum;
}

}  // namespace

bool RunLookups(Host& host, uint32_t rounds, Lookups& result) {
    const fs::path settings = fs::path(host.ProgramFolder()) / "Settings.ini";
    const fs::path language = fs::path(host.ProgramFolder()) / "Languages" / "English.txt";
    uint64_t sum = 0;
    // The files as a walk meets them: written a while before (the run's
    // copy was made just now) and left alone since.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    // Each lookup beside the floor of a reader without a parsed copy (both
    // files read whole), in turn, so that a slow spell of the machine
    // weighs on both alike.
    for (uint32_t r = 0; r < rounds; ++r) {
        for (const BuiltInText& text : BuiltInTexts()) {
            const auto start = Clock::now();
            const uint64_t bytes = ReadWhole(settings) + ReadWhole(language);
            const auto read = Clock::now();
            sum += LookUp(text);
            const auto looked = Clock::now();
            if (bytes == 0) return false;
            sum += bytes;
            result.readingNs += double(std::chrono::nanoseconds(read - start).count());
            result.lookupNs += double(std::chrono::nanoseconds(looked - read).count());
            ++result.lookups;
        }
    }
    return sum != 0;
}

}  // namespace bench
