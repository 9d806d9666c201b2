// The found files of one scan type on one source: a tree of result folders and
// finds, and the pool that holds their names.
#pragma once

#include <cstdint>
#include <string>

#include "core/tavro/containers/abstract_tree.h"
#include "core/tavro/containers/found_file.h"
#include "core/tavro/containers/variable_dynamic_array.h"

// Blocks of a freshly loaded store, and the growth steps.
constexpr uint32_t kStoreTreeBytes = 640000;
constexpr uint32_t kStoreTreeStep = 0x100000;
constexpr uint32_t kStoreTreeStepIdle = 0x10000;
constexpr uint32_t kStorePoolBytes = 10000;
constexpr uint32_t kStorePoolStep = 4096;

// The name of the result folder of finds without an extension (a folder's
// name is its extension otherwise): kNoExtensionFolder in English, text 300
// in the current language. A scan looks it up once when it starts.
inline constexpr const char* kNoExtensionFolder = "(no extension)";
std::string NoExtensionFolderName();
// Whether a stored result folder is the folder of finds without an extension:
// named `name` (this run's name), or the built-in name, which a store made
// under another language keeps.
bool IsNoExtensionFolder(const char* stored, const std::string& name);
// What the message list says when a store marked incomplete is listed again.
std::string IncompleteResultsNote();

struct TGenericScanResult {
    TGenericScanResult();
    TGenericScanResult(const TGenericScanResult&) = delete;
    TGenericScanResult& operator=(const TGenericScanResult&) = delete;

    // Fresh blocks, nothing stored, done flag cleared. A block that cannot be
    // had leaves its container empty (no block, capacity 0).
    void Reset();
    // Frees both blocks: no block, the root without children, done cleared.
    void Empty();

    // The find at a 1-based node index, nullptr when the index names none.
    TFoundFile* Find(uint32_t index);
    // The name of a find: the NUL-terminated pool text when the reference lies
    // inside the used pool, else "".
    const char* NameOf(const TFoundFile& file) const;

    uint8_t Done = 0;  // 1 once a scan of this type was started on the source
    // 1 when the scan that filled it ended before the end of its source (a
    // stop, an unreadable sector): its finds are kept, but they are not all.
    uint8_t Incomplete = 0;
    TAbstractTree<TFoundFile> Tree;
    TVariableDynamicArray Pool;
};
