// What the message list says when a single-threaded scan has read its
// source: complete or not, what was found, and where and why an early end
// came. A store filled by an early end is marked incomplete, and says so
// again each time it is listed.
#include <string>

#include "scan/single/read_report.h"
#include "scan/single/scanner.h"

void TScanner::ReportReadEnd() {
    const uint64_t total = Source != nullptr ? Source->Drive.TotalSectors : 0;
    const std::string where = EndPlaceText(End.Sector, total);
    const std::string soFar = IncompleteText(FoundCounter);
    switch (End.Why) {
        case ReadEnd::Complete:
            StatusLogInfo(Status, ScanCompleteText(FoundCounter, SkippedRuns).c_str());
            return;
        case ReadEnd::Cancelled:
            StatusLogInfo(Status, ("Scan stopped by the user" + where + soFar).c_str());
            break;
        case ReadEnd::Stopped:
            StatusLogError(
                Status,
                ("Scan ended" + where + ": a size script of a format failed" + soFar).c_str());
            break;
        case ReadEnd::Unreadable:
            StatusLogError(
                Status, UnreadableEndText(where, End.Error, SkipBadSectors, FoundCounter).c_str());
            break;
        case ReadEnd::NotRead:
            StatusLogError(Status, ("Scan ended before it read the source; " +
                                    FoundText(FoundCounter) + ". The results are incomplete.")
                                       .c_str());
            break;
    }
    if (Store != nullptr) Store->Incomplete = 1;
}
