/*
 * Builds the user texts declared in read_report.h from numbered language strings, filling their %n
 * places with decimal numbers through LangFill. Each early-end text closes with FoundText's count,
 * and the ones that take a ScanEndPlace choose their wording by its kind.
 */
#include "scan/single/read_report.h"

#include "core/tavro/text/lang.h"
#include "scan/single/run_reader.h"

namespace {

// Numbers are written in plain decimal, with no grouping.
std::string Number(uint64_t n) { return std::to_string(n); }

}  // namespace

// A zero count gets its own words rather than "0 found".
std::string FoundText(uint64_t found) {
    return found == 0 ? g(212, "nothing found") : LangFill(g(213, "%1 found"), {Number(found)});
}

// One sector names only itself; a longer run names its first and last, inclusive: first 100 with
// count 3 reads "Sectors 100 to 102".
std::string SkippedRunText(uint64_t first, uint64_t count, DWORD error) {
    const std::string why = ReadErrorText(error);
    if (count == 1)
        return LangFill(
            g(214, "Sector %1 cannot be read (%2); the scan read it as zeros and went on."),
            {Number(first), why});
    return LangFill(
        g(215, "Sectors %1 to %2 cannot be read (%3); the scan read them as zeros and went on."),
        {Number(first), Number(first + count - 1), why});
}

std::string ScanCompleteText(uint64_t found, uint32_t skippedRuns) {
    std::string text = LangFill(g(216, "Scan complete: %1."), {FoundText(found)});
    // With no skipped runs the line ends at the found count; otherwise a second sentence follows,
    // in the singular only for exactly one run.
    if (skippedRuns == 0) return text;
    text += ' ';
    text += LangFill(skippedRuns == 1 ? g(217, "Unreadable sectors were read as zeros (%1 run).")
                                      : g(218, "Unreadable sectors were read as zeros (%1 runs)."),
                     {Number(skippedRuns)});
    return text;
}

std::string ScanStoppedText(const ScanEndPlace& place, uint64_t found) {
    const std::string soFar = FoundText(found);
    // AtSector fills in the sector and the total, BeforeRead needs only the found count, and
    // Untold leaves the switch for the general line below.
    switch (place.Where) {
        case ScanEndPlace::AtSector:
            return LangFill(g(219,
                              "Scan stopped by the user at sector %1 of %2; %3 so far. The "
                              "results are incomplete."),
                            {Number(place.Sector), Number(place.TotalSectors), soFar});
        case ScanEndPlace::BeforeRead:
            return LangFill(g(220,
                              "Scan stopped by the user before it read the source; %1 so far. "
                              "The results are incomplete."),
                            {soFar});
        case ScanEndPlace::Untold:
            break;
    }
    // Reached for Untold and for any Where value the switch does not name.
    return LangFill(g(221, "Scan stopped by the user; %1 so far. The results are incomplete."),
                    {soFar});
}

std::string ScanFailedText(const ScanEndPlace& place, uint64_t found) {
    const std::string soFar = FoundText(found);
    // The same choice by place as ScanStoppedText, in the words of an end after an error.
    switch (place.Where) {
        case ScanEndPlace::AtSector:
            return LangFill(g(227,
                              "Scan ended after an error at sector %1 of %2; %3 so far. The "
                              "results are incomplete."),
                            {Number(place.Sector), Number(place.TotalSectors), soFar});
        case ScanEndPlace::BeforeRead:
            return LangFill(g(228,
                              "Scan ended after an error before it read the source; %1 so far. "
                              "The results are incomplete."),
                            {soFar});
        case ScanEndPlace::Untold:
            break;
    }
    return LangFill(g(229, "Scan ended after an error; %1 so far. The results are incomplete."),
                    {soFar});
}

// The report of a Stopped end uses this line; the sector and total are filled in as given, counted
// from the start of the source.
std::string ScriptFailedText(uint64_t sector, uint64_t totalSectors, uint64_t found) {
    return LangFill(g(222,
                      "Scan ended at sector %1 of %2: a size script of a format failed; %3 so "
                      "far. The results are incomplete."),
                    {Number(sector), Number(totalSectors), FoundText(found)});
}

// The error code is put into words by ReadErrorText, as in SkippedRunText, so a skipped run and a
// fatal one name their cause alike.
std::string UnreadableEndText(uint64_t sector, uint64_t totalSectors, DWORD error, uint64_t found) {
    return LangFill(g(223,
                      "Scan ended at sector %1 of %2: the sector cannot be read (%3); %4 so far. "
                      "The results are incomplete."),
                    {Number(sector), Number(totalSectors), ReadErrorText(error), FoundText(found)});
}

std::string NotReadText(uint64_t found) {
    return LangFill(g(225, "Scan ended before it read the source; %1. The results are incomplete."),
                    {FoundText(found)});
}

// Any cause other than FileSystemUnreadable gets the free-space wording.
std::string WholeVolumeText(WholeVolumeCause cause) {
    if (cause == WholeVolumeCause::FileSystemUnreadable)
        return g(400,
                 "The file system of this volume cannot be read, so the scan reads the whole "
                 "volume, not only its free space.");
    return g(401,
             "Which clusters of this volume are free cannot be read, so the scan reads the whole "
             "volume.");
}

std::string SkipAdviceText(DWORD error, bool skipping) {
    // A device that is gone or refuses the request has no sector to skip.
    if (skipping || !IsMediaReadError(error)) return {};
    // Named as the Options dialog names the setting, so the user finds it there.
    return g(224,
             "To scan past unreadable sectors, turn on \"Skip over bad sectors\" on the Generic "
             "Scan page of Options.");
}
