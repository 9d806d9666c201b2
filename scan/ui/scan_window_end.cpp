// What the message list says when a multithreaded scan ends, in the words
// the single-threaded scan uses: complete or not, what was found, and where
// and why an early end came.
#include <string>

#include "scan/single/run_reader.h"
#include "scan/ui/scan_window.h"

namespace ZEMTA {

namespace {

std::string FoundText(uint64_t found) {
    return found == 0 ? "nothing found" : std::to_string(found) + " found";
}

}  // namespace

ScanEnd DescribeScanEnd(const ReadOutcome& outcome, uint64_t totalSectors, uint64_t found,
                        bool stopped, bool failed) {
    // A stop that came after everything was scanned took nothing away.
    if (outcome.State == ReadOutcome::ReachedEnd && !failed)
        return {"Scan complete: " + FoundText(found) + ".", false, false};
    const bool reading =
        outcome.State == ReadOutcome::Listed || outcome.State == ReadOutcome::Unreadable;
    std::string where;
    if (reading)
        where =
            " at sector " + std::to_string(outcome.Sector) + " of " + std::to_string(totalSectors);
    else if (outcome.State != ReadOutcome::ReachedEnd)
        where = " before it read the source";
    const std::string soFar = "; " + FoundText(found) + " so far. The results are incomplete.";
    if (stopped) return {"Scan stopped by the user" + where + soFar, false, true};
    if (outcome.State == ReadOutcome::Unreadable)
        return {"Scan ended" + where + ": the sector cannot be read (" +
                    ReadErrorText(outcome.Error) + ")" + soFar,
                true, true};
    if (outcome.State == ReadOutcome::NoFreeList)
        return {"Scan ended" + where + ": the free space of the volume cannot be read" + soFar,
                true, true};
    return {"Scan ended after an error" + where + soFar, true, true};
}

// Before the tasks go: the reader still holds how far it came.
void TForm10::ReportEnd() {
    ReadOutcome outcome;
    uint64_t total = 0;
    if (TaskManager.TaskCount() > 0) {
        if (auto* reader =
                dynamic_cast<X_Drive_FreeClustersEnumerator*>(TaskManager.Tasks[0].get())) {
            outcome = reader->Outcome;
            total = reader->Geometry.TotalSectors;
        }
    }
    const ScanEnd end = DescribeScanEnd(outcome, total, ItemsFound, stopPressed_, failed_);
    auto log = end.IsError ? ScanContext.OnError : ScanContext.OnInfo;
    if (log) log(end.Text.c_str());
    if (end.Incomplete && ScanContext.OnIncomplete)
        ScanContext.OnIncomplete(ScanContext.OnIncompleteOwner);
}

}  // namespace ZEMTA
