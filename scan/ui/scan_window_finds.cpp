// The finds of the scan window: handed to the main window at once, or, while
// the main window has paused the scan, copied and held back until it resumes.
// A held find cannot keep its finder waiting: the pause ends on the main
// thread, which a handler that waited for it would block.
#include <string>

#include "scan/ui/scan_window.h"

namespace ZEMTA {

namespace {

// The file-record finder puts the extension text in the key.
constexpr uint32_t kFileRecordScan = 1;

}  // namespace

void TForm10::HandFound(const FoundItemMsg& item) {
    if (ScanContext.OnFound) ScanContext.OnFound(ScanContext.OnFoundOwner, &ScanContext, &item);
    sLabel3->Caption = ("Found " + std::to_string(ItemsFound + 1)).c_str();
    sLabel3->Update();
    ++ItemsFound;
}

void TForm10::Hold(const FoundItemMsg& item) {
    // The finder's texts change with its next find: the copy keeps its own.
    HeldFind h;
    h.key = item.Key;
    h.keyIsText = ScanContext.ScanType == kFileRecordScan && item.Key != 0;
    if (h.keyIsText) h.keyText = item.KeyText();
    h.hasName = item.Name != nullptr;
    if (h.hasName) h.name = item.Name;
    h.size = item.Size;
    h.position = item.Position;
    held_.push_back(std::move(h));
}

void TForm10::DeliverHeld() {
    if (destroying_) return;
    while (!held_.empty() && !PauseLock.IsLocked()) {
        // Taken off the list first: the main window may serve messages while
        // it files the find, and a find arriving then queues behind this one.
        HeldFind h = std::move(held_.front());
        held_.pop_front();
        FoundItemMsg item;
        item.Key = h.keyIsText ? reinterpret_cast<uintptr_t>(h.keyText.c_str()) : h.key;
        item.Name = h.hasName ? h.name.c_str() : nullptr;
        item.Size = h.size;
        item.Position = h.position;
        HandFound(item);
    }
    FinishIfDue();
}

}  // namespace ZEMTA
