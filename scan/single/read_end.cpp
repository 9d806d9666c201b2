// What the message list says when a single-threaded scan has read its
// source: complete or not, what was found, and where and why an early end
// came. A store filled by an early end is marked incomplete, and says so
// again each time it is listed.
#include <string>

#include "scan/single/run_reader.h"
#include "scan/single/scanner.h"

namespace {

std::string FoundText(uint64_t found) {
    return found == 0 ? "nothing found" : std::to_string(found) + " found";
}

}  // namespace

void TScanner::ReportReadEnd() {
    const uint64_t total = Source != nullptr ? Source->Drive.TotalSectors : 0;
    const std::string where =
        " at sector " + std::to_string(End.Sector) + " of " + std::to_string(total);
    const std::string soFar =
        "; " + FoundText(FoundCounter) + " so far. The results are incomplete.";
    switch (End.Why) {
        case ReadEnd::Complete: {
            std::string text = "Scan complete: " + FoundText(FoundCounter) + ".";
            if (SkippedRuns != 0)
                text += " Unreadable sectors were read as zeros (" + std::to_string(SkippedRuns) +
                        (SkippedRuns == 1 ? " run)." : " runs).");
            StatusLogInfo(Status, text.c_str());
            return;
        }
        case ReadEnd::Cancelled:
            StatusLogInfo(Status, ("Scan stopped by the user" + where + soFar).c_str());
            break;
        case ReadEnd::Stopped:
            StatusLogError(
                Status,
                ("Scan ended" + where + ": a size script of a format failed" + soFar).c_str());
            break;
        case ReadEnd::Unreadable:
            StatusLogError(Status, ("Scan ended" + where + ": the sector cannot be read (" +
                                    ReadErrorText(End.Error) + ")" + soFar)
                                       .c_str());
            break;
        case ReadEnd::NotRead:
            StatusLogError(Status, ("Scan ended before it read the source; " +
                                    FoundText(FoundCounter) + ". The results are incomplete.")
                                       .c_str());
            break;
    }
    if (Store != nullptr) Store->Incomplete = 1;
}
