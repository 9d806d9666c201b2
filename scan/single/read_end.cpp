// What the message list says when a single-threaded scan has read its
// source: complete or not, what was found, and where and why an early end
// came. A store filled by an early end is marked incomplete, and says so
// again each time it is listed.
#include <string>

#include "scan/single/read_report.h"
#include "scan/single/scanner.h"

void TScanner::ReportReadEnd() {
    const uint64_t total = Source != nullptr ? Source->Drive.TotalSectors : 0;
    switch (End.Why) {
        case ReadEnd::Complete:
            StatusLogInfo(Status, ScanCompleteText(FoundCounter, SkippedRuns).c_str());
            return;
        case ReadEnd::Cancelled: {
            const ScanEndPlace place{ScanEndPlace::AtSector, End.Sector, total};
            StatusLogInfo(Status, ScanStoppedText(place, FoundCounter).c_str());
            break;
        }
        case ReadEnd::Stopped:
            StatusLogError(Status, ScriptFailedText(End.Sector, total, FoundCounter).c_str());
            break;
        case ReadEnd::Unreadable: {
            StatusLogError(Status,
                           UnreadableEndText(End.Sector, total, End.Error, FoundCounter).c_str());
            const std::string advice = SkipAdviceText(End.Error, SkipBadSectors);
            if (!advice.empty()) StatusLogInfo(Status, advice.c_str());
            break;
        }
        case ReadEnd::NotRead:
        case ReadEnd::Unlisted:
            StatusLogError(Status, NotReadText(FoundCounter).c_str());
            break;
        case ReadEnd::Refused: {
            // The multithreaded scan's words for a start it does not take.
            const ScanEndPlace place{ScanEndPlace::BeforeRead, 0, total};
            StatusLogError(Status, ScanFailedText(place, FoundCounter).c_str());
            break;
        }
    }
    if (Store != nullptr) Store->Incomplete = 1;
}
