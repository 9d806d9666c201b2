// What the message list says when a multithreaded scan ends, in the words
// the single-threaded scan uses: complete or not, what was found, and where
// and why an early end came.
#include <string>

#include "scan/single/read_report.h"
#include "scan/ui/scan_window.h"

namespace ZEMTA {

ScanEnd DescribeScanEnd(const ReadOutcome& outcome, uint64_t totalSectors, uint64_t found,
                        bool stopped, bool failed) {
    // A stop that came after everything was scanned took nothing away.
    if (outcome.State == ReadOutcome::ReachedEnd && !failed)
        return {ScanCompleteText(found, outcome.SkippedRuns), {}, false, false};
    ScanEndPlace place;
    if (outcome.State == ReadOutcome::Listed || outcome.State == ReadOutcome::Unreadable)
        place = {ScanEndPlace::AtSector, outcome.Sector, totalSectors};
    else if (outcome.State != ReadOutcome::ReachedEnd)
        place.Where = ScanEndPlace::BeforeRead;
    if (stopped) return {ScanStoppedText(place, found), {}, false, true};
    if (outcome.State == ReadOutcome::Unreadable)
        return {UnreadableEndText(outcome.Sector, totalSectors, outcome.Error, found),
                SkipAdviceText(outcome.Error, outcome.Skipping), true, true};
    return {ScanFailedText(place, found), {}, true, true};
}

X_Drive_FreeClustersEnumerator* TForm10::Reader() const {
    if (TaskManager.TaskCount() == 0) return nullptr;
    return dynamic_cast<X_Drive_FreeClustersEnumerator*>(TaskManager.Tasks[0].get());
}

void TForm10::PassWarnings() {
    X_Drive_FreeClustersEnumerator* reader = Reader();
    if (reader == nullptr) return;
    auto log = ScanContext.OnWarning ? ScanContext.OnWarning : ScanContext.OnInfo;
    for (const std::string& text : reader->TakeWarnings())
        if (log) log(text.c_str());
}

// Before the tasks go: the reader still holds how far it came, and the
// warnings it made last come before the line that ends the scan.
void TForm10::ReportEnd() {
    PassWarnings();
    ReadOutcome outcome;
    uint64_t total = 0;
    if (X_Drive_FreeClustersEnumerator* reader = Reader()) {
        outcome = reader->Outcome;
        total = reader->Geometry.TotalSectors();
    }
    const ScanEnd end = DescribeScanEnd(outcome, total, ItemsFound, stopPressed_, failed_);
    auto log = end.IsError ? ScanContext.OnError : ScanContext.OnInfo;
    if (log) log(end.Text.c_str());
    if (!end.Advice.empty() && ScanContext.OnInfo) ScanContext.OnInfo(end.Advice.c_str());
    if (end.Incomplete && ScanContext.OnIncomplete)
        ScanContext.OnIncomplete(ScanContext.OnIncompleteOwner);
}

}  // namespace ZEMTA
