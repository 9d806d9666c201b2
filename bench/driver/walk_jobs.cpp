// The recovery of a whole volume as the Recover command runs it with every row
// of the root selected: the walk over the selection, which lists each folder
// as it enters it and its level again on the way back, and each file through
// VZ_SourceCache::RecoverFile into the target tree.
#include <filesystem>
#include <string>

#include "bench/driver/jobs.h"
#include "core/tavro/strings/rows.h"
#include "disk/walk/file_enum.h"

namespace bench {

namespace {

bool IsCommandRow(const TListItem* row) {
    if (!TAVRO::System::Strings::IsFolderRow(row)) return false;
    const TreeNodeData* record = TreeNodeDataOf(static_cast<const TTreeNode*>(row->Data));
    return record && record->ItemType == ITEM_TYPE_COMMAND;
}

}  // namespace

bool RunWalk(Host& host, const std::string& image, const std::string& folder, Walked& walked) {
    TTreeNode* source = host.AddImage(image);
    if (!host.Click(source)) return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot be made\n", folder.c_str());
        return false;
    }
    host.files->MultiSelect = true;
    for (TListItem* row : host.files->Items->Rows()) row->Selected = !IsCommandRow(row);

    TFileEnum walk;
    walk.Status = &host.status;
    walk.Cache = &host.cache;
    walk.OnFile = [&](TListItem* row, AnsiString target, bool isFile, int) {
        // A folder's own target folder is made with its first file.
        if (!isFile) {
            std::error_code made;
            std::filesystem::create_directory(target.c_str(), made);
            return !made;
        }
        host.extractor.DestinationFolder = target;
        VZ_RecoverRequest request;
        request.SourceNode = host.status.CurrentNode;
        request.FileRow = row;
        if (host.cache.RecoverFile(&host.extractor, &request) == 0) {
            ++walked.failed;
            return true;
        }
        ++walked.files;
        walked.bytes += host.extractor.LastOutcome.Written;
        if (!host.extractor.LastOutcome.Whole()) ++walked.notWhole;
        return true;
    };
    walk.OnOpen = [&] {
        TListItem* row = host.files->Selected;
        if (row && TAVRO::System::Strings::IsFolderRow(row))
            host.Click(static_cast<TTreeNode*>(row->Data));
    };
    walk.OnRunNode = [&](TTreeNode* node) { host.Click(node); };
    walk.Target = folder.c_str();
    walk.Depth = 0;
    walk.Stop = 0;
    walk.Walk();
    return true;
}

}  // namespace bench
