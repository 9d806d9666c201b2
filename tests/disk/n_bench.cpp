// Timing of the NTFS listing and extraction on a large volume (run by
// n_bench.sh beside fls and icat; prints, never judges).
//   n_bench list IMAGE               builds the tree of all files, lists every folder
//   n_bench extract IMAGE RECORD OUT writes the file of RECORD to OUT
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/disk/ntfs_listing.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The rows are counted, not kept: the memory measured is the listing's own.
size_t g_rows = 0;
std::vector<uintptr_t> g_folders;

void OnFileRow(const char*, uint64_t, const char*, const char*, const char*, const char*, uintptr_t,
               uint8_t) {
    ++g_rows;
}
vcl::TTreeNode* OnFolderNode(vcl::TTreeNode*, const char*, uint64_t, uint32_t, uintptr_t ref,
                             uint8_t) {
    g_folders.push_back(ref);
    return nullptr;
}
void OnFolderRow(const char*, const char*, const char*, const char*, uintptr_t, uint8_t, int32_t) {
    ++g_rows;
}

// Lists every folder of the tree, as clicking each one would.
void ListEveryFolder(VZ_Drive& drive) {
    ThreadStatus status{};
    status.AddFileRow = OnFileRow;
    status.AddFolderTreeNode = OnFolderNode;
    status.AddFolderRow = OnFolderRow;
    TreeNodeData record{};
    status.CurrentNodeData = &record;
    drive.NtListFolder(&status, true);
    while (!g_folders.empty()) {
        record.NodeIndex = intptr_t(g_folders.back());
        g_folders.pop_back();
        drive.NtListFolder(&status, false);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s list IMAGE | extract IMAGE RECORD OUT\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const auto start = std::chrono::steady_clock::now();
    VZ_Drive drive;
    if (!ntfstest::NtOpenImage(drive, argv[2])) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    if (mode == "list") {
        if (!drive.NtBuildFilesTree(nullptr)) return 1;
        ListEveryFolder(drive);
        std::printf("rows %zu seconds %.3f peak_kb %ld\n", g_rows, Seconds(start), PeakKb());
    } else if (mode == "extract" && argc == 5) {
        const std::string out = argv[4];
        const std::string folder = out.substr(0, out.rfind('/')),
                          name = out.substr(out.rfind('/') + 1);
        NtRecoverRequest request{
            name.c_str(), folder.c_str(), uint32_t(std::stoul(argv[3])), 0, 0, 16, 0, 0};
        const uintptr_t ok = drive.NtRecoverFile(&request);
        std::printf("ok %d seconds %.3f peak_kb %ld\n", int(ok == 1), Seconds(start), PeakKb());
        if (ok != 1) return 1;
    } else {
        return 2;
    }
    NtReleaseMftState(drive);
    return 0;
}
