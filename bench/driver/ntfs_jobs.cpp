// The NTFS jobs: the whole volume listed folder by folder through the source
// cache, and one file recovered through VZ_SourceCache::RecoverFile, each as
// the main window's clicks and its Recover button reach them.
#include <filesystem>
#include <string>
#include <vector>

#include "bench/driver/jobs.h"
#include "core/tavro/strings/rows.h"
#include "disk/items/file_row.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// A node with no record data counts as not a folder.
bool IsFolderNode(const TTreeNode* node) {
    const TreeNodeData* record = TreeNodeDataOf(node);
    return record && record->ItemType == ITEM_TYPE_FOLDER;
}

// Searches only the children the node already has, so the node must have been clicked first. The
// name must match exactly, with case significant.
TTreeNode* FolderChild(TTreeNode* node, const std::string& name) {
    for (int i = 0; i < node->Count; ++i)
        if (IsFolderNode(node->Item[i]) && name == node->Item[i]->Text.c_str())
            return node->Item[i];
    return nullptr;
}

// Looks only at the rows of the latest listing and skips folder rows, returning the first file row
// with that caption.
TListItem* FileRow(TListView& files, const std::string& name) {
    for (int i = 0; i < files.Items->Count; ++i) {
        TListItem* row = files.Items->Item[i];
        if (!TAVRO::System::Strings::IsFolderRow(row) && name == row->Caption.c_str()) return row;
    }
    return nullptr;
}

// Lists the source node; false unless it holds an NTFS volume.
bool ClickVolume(Host& host, TTreeNode* source) {
    if (!host.Click(source)) return false;
    const VZPluginSlot* slot = host.cache.CurrentSlot;
    if (slot && slot->Drive.FileSystem == FS_NTFS) return true;
    std::fprintf(stderr, "not an NTFS volume\n");
    return false;
}

// The prefix is "" for the root and, for example, "docs/img/" two levels down, so each printed
// path is the prefix followed by the row's caption.
struct Pending {
    TTreeNode* node;
    std::string prefix;
};

// The rows just listed (command caption rows left out), and the folder
// nodes below `node`, queued so that they are listed in the tree's order.
void TakeListed(Host& host, const Pending& listed, FILE* paths, std::vector<Pending>& stack) {
    // A command row is a folder row whose Data is a command node. It is left out of the paths but
    // still counted by the host.
    if (paths) {
        for (int i = 0; i < host.files->Items->Count; ++i) {
            const TListItem* row = host.files->Items->Item[i];
            if (TAVRO::System::Strings::IsFolderRow(row)) {
                const TreeNodeData* record = TreeNodeDataOf(static_cast<TTreeNode*>(row->Data));
                if (record && record->ItemType == ITEM_TYPE_COMMAND) continue;
            }
            std::fprintf(paths, "%s%s\n", listed.prefix.c_str(), row->Caption.c_str());
        }
    }
    // Children are pushed last to first, so the first child is popped first. For children A, B and
    // C the stack gets C, B, A, and A's subtree is listed before B.
    for (int i = listed.node->Count - 1; i >= 0; --i) {
        TTreeNode* child = listed.node->Item[i];
        if (IsFolderNode(child))
            stack.push_back({child, listed.prefix + child->Text.c_str() + "/"});
    }
}

}  // namespace

// The root's click is not counted in foldersListed. The row counts are taken from the host's
// counters after every click is done.
bool RunListing(Host& host, const std::string& image, FILE* paths, Listing& listing) {
    TTreeNode* source = host.AddImage(image);
    if (!ClickVolume(host, source)) return false;
    std::vector<Pending> stack;
    TakeListed(host, {source, ""}, paths, stack);
    while (!stack.empty()) {
        const Pending next = stack.back();
        stack.pop_back();
        // The first failed click ends the run, and the row counts are then left unset.
        if (!host.Click(next.node)) return false;
        ++listing.foldersListed;
        TakeListed(host, next, paths, stack);
    }
    listing.fileRows = host.counters.fileRows;
    listing.folderRows = host.counters.folderRows;
    return true;
}

namespace {

// Counts of the library-only listing, and the folders still to list (their
// tree references, as the folder nodes would carry them).
struct LibraryCount {
    Listing listing;
    std::vector<uintptr_t> folders;
} g_library;

void CountFileRow(const char*, uint64_t, const char*, const char*, const char*, const char*,
                  uintptr_t, uint8_t) {
    ++g_library.listing.fileRows;
}

void CountFolderRow(const char*, const char*, const char*, const char*, uintptr_t, uint8_t,
                    int32_t) {
    ++g_library.listing.folderRows;
}

// Returns no tree node and only records the folder reference, so the queue takes the place of the
// tree.
TTreeNode* QueueFolder(TTreeNode*, const char*, uint64_t, uint32_t, uintptr_t folderRef, uint8_t) {
    g_library.folders.push_back(folderRef);
    return nullptr;
}

}  // namespace

bool RunLibraryListing(Host& host, const std::string& image, Listing& listing) {
    VZPluginSlot* slot = host.SlotOf(host.AddImage(image));
    if (!slot || slot->Drive.FileSystem != FS_NTFS) {
        std::fprintf(stderr, "not an NTFS volume\n");
        return false;
    }
    g_library = {};
    ThreadStatus status{};
    status.AddFileRow = CountFileRow;
    status.AddFolderRow = CountFolderRow;
    status.AddFolderTreeNode = QueueFolder;
    // A single record is reused for every call. The first call passes true with the record still
    // zeroed, and each later call first sets NodeIndex to a queued folder reference.
    TreeNodeData record{};
    status.CurrentNodeData = &record;
    slot->Drive.NtListFolder(&status, true);
    // The queue is used last in, first out, so the order differs from the tree's, but the counts
    // do not depend on order.
    while (!g_library.folders.empty()) {
        record.NodeIndex = static_cast<intptr_t>(g_library.folders.back());
        g_library.folders.pop_back();
        slot->Drive.NtListFolder(&status, false);
        ++g_library.listing.foldersListed;
    }
    listing = g_library.listing;
    return true;
}

// Without a path, a bare row is made with the record number in Data and a size of 0, and the image
// node is never clicked. With a path, the volume and each folder on the way are clicked in turn.
// For "a/b/c.txt" the loop reaches a, then b, and the name becomes "c.txt". A name without a slash
// is looked up among the root's rows, and a trailing slash leaves an empty name that is never
// found.
bool RunExtraction(Host& host, const std::string& image, const std::string& path, uint32_t record,
                   const std::string& folder, std::string& written) {
    TTreeNode* node = host.AddImage(image);
    TListItem* row = nullptr;
    std::string name = "record-" + std::to_string(record);
    if (path.empty()) {
        row = host.files->Items->Add();
        row->Caption = name.c_str();
        row->Data = reinterpret_cast<void*>(static_cast<uintptr_t>(record));
        FileRow::SetSize(row, 0);
    } else {
        if (!ClickVolume(host, node)) return false;
        size_t from = 0;
        for (size_t slash; node && (slash = path.find('/', from)) != std::string::npos;
             from = slash + 1) {
            node = FolderChild(node, path.substr(from, slash - from));
            // A failed click ends the walk, and the file is reported as not listed.
            if (node && !host.Click(node)) node = nullptr;
        }
        name = path.substr(from);
        row = node ? FileRow(*host.files, name) : nullptr;
        if (!row) {
            std::fprintf(stderr, "%s: not listed\n", path.c_str());
            return false;
        }
    }
    std::error_code ignored;
    // The old file is removed first so that the new one takes its name. Any error, such as the
    // file not existing, is ignored.
    fs::remove(fs::path(folder) / name, ignored);
    host.extractor.DestinationFolder = folder.c_str();
    VZ_RecoverRequest request;
    request.SourceNode = node;
    request.FileRow = row;
    // A zero result means failure. LastTargetPath is read either way.
    const uintptr_t result = host.cache.RecoverFile(&host.extractor, &request);
    written = host.extractor.LastTargetPath.c_str();
    return result != 0;
}

}  // namespace bench
