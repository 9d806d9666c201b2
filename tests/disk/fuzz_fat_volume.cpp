// Fuzz target: an arbitrary volume image opened, its whole folder tree listed
// and every listed file read into memory.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"

namespace {

// One row the listing reported: for a file, value is the data word it was passed with, used below
// as the start cluster of its chain; for a folder, value is what AddNode recorded for its node.
// Size is 0 for folders.
struct Found {
    uint64_t value;
    bool folder;
    uint64_t size;
};
// Both point at the vectors of the folder being listed; the loop resets them before each
// FatListDirectory call.
std::vector<Found>* g_found = nullptr;
std::vector<uint64_t>* g_nodes = nullptr;

void AddFile(const char*, uint64_t size, const char*, const char*, const char*, const char*,
             uintptr_t data, uint8_t) {
    g_found->push_back({data, false, size});
}
vcl::TTreeNode* AddNode(vcl::TTreeNode*, const char*, uint64_t value, uint32_t, uintptr_t,
                        uint8_t) {
    g_nodes->push_back(value);
    // The returned node pointer is the 1-based position of value in g_nodes, so AddFolder can map
    // it back: the third node returns 3 and reads (*g_nodes)[2].
    return reinterpret_cast<vcl::TTreeNode*>(static_cast<uintptr_t>(g_nodes->size()));
}
void AddFolder(const char*, const char*, const char*, const char*, uintptr_t data, uint8_t,
               int32_t) {
    // 0 or a position past the end names no node AddNode made, so no folder is queued for it.
    if (data && data <= g_nodes->size()) g_found->push_back({(*g_nodes)[data - 1], true, 0});
}
void Quiet(const char*, int) {}

std::string ImagePath() {
    const char* tmp = std::getenv("TROVEX_TEST_TMP");
    std::string dir = tmp ? tmp : "/tmp";
    std::string cmd = "mkdir -p '" + dir + "'";
    // If the directory cannot be made, the image goes straight under /tmp; the pid keeps parallel
    // fuzz processes on separate files.
    if (std::system(cmd.c_str()) != 0)
        return "/tmp/trovex-fuzz-volume-" + std::to_string(getpid()) + ".img";
    return dir + "/volume-" + std::to_string(getpid()) + ".img";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GlobalErrorHandler = Quiet;
    // Static, so the path and its directory are made once per process and each input overwrites
    // the same file.
    static const std::string path = ImagePath();
    {
        // The inner scope closes the stream so the bytes are flushed before LoadDisk opens the
        // file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    VZ_Drive drive;
    VZ_Source source{};
    std::string name = path;
    source.ImageFileName = name.data();
    source.Flags = VZ_FILE;
    if (!drive.LoadDisk(&source) || drive.FileSystem < FS_FAT12 || drive.FileSystem > FS_FAT32)
        return 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> table(drive.FatLoadTable(), &std::free);

    ThreadStatus status{};
    status.AddFileRow = AddFile;
    status.AddFolderTreeNode = AddNode;
    status.AddFolderRow = AddFolder;
    std::vector<uint64_t> folders{0};
    size_t listed = 0;
    // At most 64 folders are listed, which bounds the walk when the image's folders lead back into
    // each other.
    for (size_t i = 0; i < folders.size() && i < 64; ++i) {
        std::vector<Found> found;
        std::vector<uint64_t> nodes;
        g_found = &found;
        g_nodes = &nodes;
        FatListParams params{folders[i], 0, 0, table.get()};
        drive.FatListDirectory(&params, &status);
        for (const Found& f : found) {
            if (f.folder) {
                folders.push_back(f.value);
                continue;
            }
            // The count rises before the size test, so files over 1 MiB still use up one of the 64
            // recoveries.
            if (++listed > 64 || f.size > (1u << 20)) continue;
            FatChainSizes sizes =
                MakeFatChainSizes(f.size, static_cast<uint32_t>(drive.BytesPerCluster));
            FatRecoverRequest request{
                "x", "", static_cast<uint32_t>(f.value), static_cast<uint32_t>(f.size), table.get(),
                1,   0};
            X_Array<uint32_t> list;
            drive.FatBuildClusterChain(&request, &list, &sizes);
            std::free(reinterpret_cast<void*>(drive.FatRecoverFile(&request, &list, &sizes)));
        }
    }
    return 0;
}
