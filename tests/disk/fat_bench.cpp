// Benchmark (not a test): lists a FAT volume's whole folder tree, or recovers
// one file of it, and prints the elapsed time. bench_fat.sh runs it beside
// The Sleuth Kit's fls and icat on the same image.
//   bench_fat list IMAGE
//   bench_fat recover IMAGE PATH TARGET_FOLDER
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/fat/fat_types.h"
#include "disk/fat/x_array.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"

namespace {

// One listed row. For a file, value is the row's data, which Recover passes on as the first
// cluster. For a folder, value is what its tree node recorded, and Walk lists that folder by it.
struct Item {
    std::string name;
    uint64_t value;
    uint64_t size;
    bool folder;
};
// The row callbacks are plain function pointers with no context argument, so they reach the
// current listing's vectors through these pointers. Walk points them at its own locals before each
// FatListDirectory call.
std::vector<Item>* g_items;
std::vector<uint64_t>* g_nodes;
// Counts file and folder rows over every Walk call of the run; it is never reset.
uint64_t g_rows = 0;

void AddFile(const char* name, uint64_t size, const char*, const char*, const char*, const char*,
             uintptr_t data, uint8_t) {
    ++g_rows;
    g_items->push_back({name, data, size, false});
}
// Returns the node's 1-based index in the form of a node pointer, so that a folder row's data can
// be mapped back to its value. For example, the third node returns 3, and AddFolder then reads
// (*g_nodes)[2].
vcl::TTreeNode* AddNode(vcl::TTreeNode*, const char*, uint64_t value, uint32_t, uintptr_t,
                        uint8_t) {
    g_nodes->push_back(value);
    return reinterpret_cast<vcl::TTreeNode*>(static_cast<uintptr_t>(g_nodes->size()));
}
void AddFolder(const char* name, const char*, const char*, const char*, uintptr_t data, uint8_t,
               int32_t) {
    ++g_rows;
    // A handle of 0 or past the recorded nodes gives the value 0.
    g_items->push_back({name, data && data <= g_nodes->size() ? (*g_nodes)[data - 1] : 0, 0, true});
}
void Print(const char* text, int) { std::fprintf(stderr, "%s\n", text); }

// Lists every folder below `first`; calls `found` with each file's path.
template <typename F>
void Walk(VZ_Drive& drive, const uint8_t* table, uint64_t first, const std::string& prefix,
          F&& found, std::vector<Item>* listed = nullptr, bool recurse = true) {
    // Zero-initialised, so every callback that is not set here stays null.
    ThreadStatus status{};
    status.AddFileRow = AddFile;
    status.AddFolderTreeNode = AddNode;
    status.AddFolderRow = AddFolder;
    std::vector<Item> items;
    std::vector<uint64_t> nodes;
    g_items = &items;
    g_nodes = &nodes;
    FatListParams params{first, 0, 0, table};
    drive.FatListDirectory(&params, &status);
    // The listing is copied out before recursing, because each nested Walk repoints g_items at its
    // own vector.
    if (listed) *listed = items;
    // With recurse false, one folder is listed. Nested calls always recurse and never fill
    // `listed`.
    if (!recurse) return;
    for (const Item& item : items) {
        if (item.folder)
            Walk(drive, table, item.value, prefix + item.name + "/", found);
        else
            found(prefix + item.name, item);
    }
}

int Recover(VZ_Drive& drive, const uint8_t* table, const Item& item, const char* target);

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Recover(VZ_Drive& drive, const uint8_t* table, const Item& item, const char* target) {
    auto start = std::chrono::steady_clock::now();
    // Sizes are derived from the listed size and the cluster size. Both the chain and the recovery
    // use them.
    FatChainSizes sizes =
        MakeFatChainSizes(item.size, static_cast<uint32_t>(drive.BytesPerCluster));
    FatRecoverRequest request{item.name.c_str(),
                              target,
                              static_cast<uint32_t>(item.value),
                              static_cast<uint32_t>(item.size),
                              table,
                              0,
                              0};
    X_Array<uint32_t> list;
    drive.FatBuildClusterChain(&request, &list, &sizes);
    uintptr_t ok = drive.FatRecoverFile(&request, &list, &sizes);
    double s = Seconds(start);
    // For example, 50,000,000 bytes in 0.5 s prints 100 MB/s.
    std::printf("recovered %s: %llu bytes in %.3f s (%.0f MB/s)\n", ok ? "ok" : "FAILED",
                static_cast<unsigned long long>(item.size), s, item.size / s / 1e6);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_fat list IMAGE | recover IMAGE PATH TARGET\n");
        return 2;
    }
    GlobalErrorHandler = Print;
    // The clock starts before the image and FAT table load, so the time shown for a listing
    // includes both.
    auto start = std::chrono::steady_clock::now();
    VZ_Drive drive;
    VZ_Source source{};
    std::string image = argv[2];
    source.ImageFileName = image.data();
    source.Flags = VZ_FILE;
    if (!drive.LoadDisk(&source)) return 1;
    // The table is released with std::free when main returns.
    std::unique_ptr<uint8_t, decltype(&std::free)> table(drive.FatLoadTable(), &std::free);
    if (!table) return 1;
    std::string mode = argv[1];
    if (mode == "list") {
        uint64_t files = 0;
        // Files are counted by the callback, while g_rows also counts folder rows.
        Walk(drive, table.get(), 0, "", [&](const std::string&, const Item&) { ++files; });
        std::printf("listed %llu rows (%llu files) in %.3f s\n",
                    static_cast<unsigned long long>(g_rows), static_cast<unsigned long long>(files),
                    Seconds(start));
        return 0;
    }
    if (mode == "recover" && argc == 5) {
        // Follow the path folder by folder; only the folders on the way are listed.
        std::string rest = argv[3];
        uint64_t folder = 0;
        for (;;) {
            size_t slash = rest.find('/');
            std::string part = rest.substr(0, slash);
            const Item* hit = nullptr;
            std::vector<Item> items;
            Walk(
                drive, table.get(), folder, "", [](const std::string&, const Item&) {}, &items,
                false);
            for (const Item& item : items)
                if (item.name == part && item.folder == (slash != std::string::npos)) hit = &item;
            if (!hit) return 1;
            if (slash == std::string::npos) return Recover(drive, table.get(), *hit, argv[4]);
            folder = hit->value;
            rest = rest.substr(slash + 1);
        }
    }
    // An unknown mode, or recover with the wrong argument count, exits with the usage code.
    return 2;
}
