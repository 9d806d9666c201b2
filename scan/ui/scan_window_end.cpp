// What the message list says when a multithreaded scan ends: where and why
// it ended before the end of its source, and that it found nothing.
#include <string>

#include "core/tavro/text/lang.h"
#include "scan/ui/scan_window.h"

namespace ZEMTA {

namespace {

std::string Where(const ReadOutcome& outcome, int64_t total) {
    const int64_t percent =
        total > 0 ? static_cast<int64_t>(static_cast<__int128>(outcome.Index) * 100 / total) : 0;
    std::string where = " ";
    where += g(156, "Scanned up to sector");
    where += ' ';
    where += std::to_string(outcome.Sector);
    where += " (";
    where += std::to_string(percent);
    where += " %).";
    return where;
}

}  // namespace

std::optional<EarlyEnd> DescribeEarlyEnd(const ReadOutcome& outcome, int64_t total, bool stopped,
                                         bool failed) {
    const bool reading = outcome.State == ReadOutcome::Listed ||
                         outcome.State == ReadOutcome::Unreadable;
    // A stop that came after everything was scanned took nothing away.
    if (outcome.State == ReadOutcome::ReachedEnd && !failed) return std::nullopt;
    EarlyEnd end;
    if (stopped) {
        end.Text = g(151, "Scan stopped.");
    } else if (outcome.State == ReadOutcome::Unreadable) {
        end.Text = g(152, "Scan ended early: the disk cannot be read.");
        end.IsError = true;
    } else if (outcome.State == ReadOutcome::NoFreeList) {
        end.Text = g(155, "Scan ended early: the free space of the volume cannot be read.");
        end.IsError = true;
    } else {
        end.Text = g(153, "Scan ended early after an error.");
        end.IsError = true;
    }
    if (reading) end.Text += Where(outcome, total);
    end.Text += ' ';
    end.Text += g(154, "The results are incomplete.");
    return end;
}

// Before the tasks go: the reader still holds how far it came.
void TForm10::ReportEnd() {
    ReadOutcome outcome;
    int64_t total = 0;
    if (TaskManager.TaskCount() > 0) {
        if (auto* reader = dynamic_cast<X_Drive_FreeClustersEnumerator*>(TaskManager.Tasks[0].get())) {
            outcome = reader->Outcome;
            total = reader->ClusterTotal.load();
        }
    }
    if (auto end = DescribeEarlyEnd(outcome, total, stopPressed_, failed_)) {
        auto log = end->IsError ? ScanContext.OnError : ScanContext.OnInfo;
        if (log) log(end->Text.c_str());
        if (ScanContext.OnIncomplete) ScanContext.OnIncomplete(ScanContext.OnIncompleteOwner);
    }
    if (ItemsFound == 0 && ScanContext.OnInfo) ScanContext.OnInfo(g(105, "(no files found)").c_str());
}

}  // namespace ZEMTA
