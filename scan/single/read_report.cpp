#include "scan/single/read_report.h"

#include "scan/single/run_reader.h"

namespace {

// Named as the Options dialog names the setting, so the user finds it there.
constexpr const char* kSkipSettingAdvice =
    "To scan past unreadable sectors, turn on \"Skip over bad sectors\" on the Generic Scan "
    "page of Options.";

}  // namespace

std::string FoundText(uint64_t found) {
    return found == 0 ? "nothing found" : std::to_string(found) + " found";
}

std::string SkippedRunText(uint64_t first, uint64_t count, DWORD error) {
    const uint64_t last = first + count - 1;
    std::string text = count == 1 ? "Sector " + std::to_string(first) + " cannot be read ("
                                  : "Sectors " + std::to_string(first) + " to " +
                                        std::to_string(last) + " cannot be read (";
    return text + ReadErrorText(error) +
           (count == 1 ? "); the scan read it" : "); the scan read them") +
           " as zeros and went on.";
}

std::string ScanCompleteText(uint64_t found, uint32_t skippedRuns) {
    std::string text = "Scan complete: " + FoundText(found) + ".";
    if (skippedRuns != 0)
        text += " Unreadable sectors were read as zeros (" + std::to_string(skippedRuns) +
                (skippedRuns == 1 ? " run)." : " runs).");
    return text;
}

std::string EndPlaceText(uint64_t sector, uint64_t totalSectors) {
    return " at sector " + std::to_string(sector) + " of " + std::to_string(totalSectors);
}

std::string IncompleteText(uint64_t found) {
    return "; " + FoundText(found) + " so far. The results are incomplete.";
}

std::string UnreadableEndText(const std::string& where, DWORD error, bool skipping,
                              uint64_t found) {
    std::string text = "Scan ended" + where + ": the sector cannot be read (" +
                       ReadErrorText(error) + ")" + IncompleteText(found);
    // A device that is gone or refuses the request has no sector to skip.
    if (!skipping && IsMediaReadError(error)) text += std::string(" ") + kSkipSettingAdvice;
    return text;
}
