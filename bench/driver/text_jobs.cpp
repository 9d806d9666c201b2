// The lookups that every row of a walk or a listing makes: language texts
// through g and settings through the 8-bit and the wide readers, on the
// run's own Settings.ini and Languages/English.txt.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The whole file, as a reader that parses it on every call must take it.
uint64_t ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return data.size();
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

    // The floor of a reader without a parsed copy: both files read whole,
    // as often as the lookups below read them.
    const auto reading = Clock::now();
    for (uint32_t r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < BuiltInTexts().size(); ++i) {
            const uint64_t bytes = ReadWhole(settings) + ReadWhole(language);
            if (bytes == 0) return false;
            sum += bytes;
            ++result.reads;
        }
    }
    result.readingNs = double(std::chrono::nanoseconds(Clock::now() - reading).count());

    // The files as a walk meets them: written a while before (the run's
    // copy was made just now) and left alone since.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const auto steady = Clock::now();
    for (uint32_t r = 0; r < rounds; ++r) {
        for (const BuiltInText& text : BuiltInTexts()) {
            sum += LookUp(text);
            ++result.lookups;
        }
    }
    result.lookupNs = double(std::chrono::nanoseconds(Clock::now() - steady).count());
    return sum != 0;
}

}  // namespace bench
