/*
 * Implements the result store of one scan type. Reset gives fresh blocks for a new load, Empty
 * frees them, and Find and NameOf read finds back by node index and pool reference. Two helpers
 * give the localised texts of the no-extension folder and the incomplete-results note.
 */
#include "disk/cache/scan_result.h"

#include <cstring>

#include "disk/source/disk_text.h"

std::string IncompleteResultsNote() {
    return DiskText(230,
                    "These results are incomplete: the scan that found them ended before the end "
                    "of the source.");
}

std::string NoExtensionFolderName() { return DiskText(300, "(no extension)"); }

bool IsNoExtensionFolder(const char* stored, const std::string& name) {
    // A null stored name never matches.
    return stored != nullptr && (name == stored || std::strcmp(stored, kNoExtensionFolder) == 0);
}

TGenericScanResult::TGenericScanResult() {
    Tree.GrowthStep = kStoreTreeStepIdle;
    Pool.GrowthStep = kStorePoolStep;
}

void TGenericScanResult::Reset() {
    Done = 0;
    Incomplete = 0;
    // When the block cannot be had, the tree is released and its capacity set to 0.
    if (!Tree.Reset(kStoreTreeBytes, sizeof(TFoundFile), kStoreTreeStep)) {
        Tree.Release();
        Tree.Capacity = 0;
    }
    Tree.GrowthStep = kStoreTreeStep;
    if (!Pool.Reset(kStorePoolBytes)) Pool.Release();
    Pool.GrowthStep = kStorePoolStep;
}

void TGenericScanResult::Empty() {
    Done = 0;
    Incomplete = 0;
    Tree.Release();
    Pool.Release();
}

TFoundFile* TGenericScanResult::Find(uint32_t index) {
    // Index 0 and indexes past Count name no find.
    if (index == 0 || index > Tree.Count) return nullptr;
    return Tree.Node(index);
}

const char* TGenericScanResult::NameOf(const TFoundFile& file) const {
    return Pool.TextAt(file.Name);
}
