// The finds of the scan window: handed to the main window at once, or, while
// the main window has paused the scan, copied and held back until it resumes.
// A held find cannot keep its finder waiting: the pause ends on the main
// thread, which a handler that waited for it would block.
#include <optional>
#include <string>

#include "scan/ui/scan_window.h"

namespace ZEMTA {

void TForm10::HandFound(const FoundItemMsg& item) {
    if (ScanContext.OnFound) ScanContext.OnFound(ScanContext.OnFoundOwner, &ScanContext, &item);
    sLabel3->Caption = ("Found " + std::to_string(ItemsFound + 1)).c_str();
    sLabel3->Update();
    ++ItemsFound;
}

void TForm10::Hold(const FoundItemMsg& item) {
    // The finder's texts change with its next find: the typed copy keeps its own.
    if (std::optional<ScanFind> find = ReadFind(item, static_cast<int32_t>(ScanContext.ScanType)))
        held_.push_back(std::move(*find));
}

void TForm10::DeliverHeld() {
    if (destroying_) return;
    while (!held_.empty() && !PauseLock.IsLocked()) {
        // Taken off the list first: the main window may serve messages while
        // it files the find, and a find arriving then queues behind this one.
        const ScanFind find = std::move(held_.front());
        held_.pop_front();
        HandFound(ToMessage(find));
    }
    FinishIfDue();
}

}  // namespace ZEMTA
