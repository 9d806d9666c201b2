/*
 * Records what the FAT listing code reports through the ThreadStatus callbacks into one global
 * Recorder, and walks a folder tree by listing one folder after another. The folder-node callback
 * hands out small integers as fake tree nodes and keeps each node's value. The folder-row callback
 * gets that integer back as its data and turns it into the folder's first cluster. ListTree clears
 * rows and node values before each listing and copies the rows out before recursing. The error,
 * warning, info and reported texts keep growing until Recorder::Clear is called.
 */
#include "tests/support/disk/fat_listing.h"

#include "core/tavro/errors/report.h"
#include "disk/source/disk_text.h"
#include "tests/support/win32/device_map.h"

namespace fattest {

namespace {

// Returns node i + 1 as a pointer-sized integer, where i is the index of the value just stored, so
// the first folder gets 1 and a data of 0 never names a node.
vcl::TTreeNode* OnAddFolderNode(vcl::TTreeNode*, const char*, uint64_t value, uint32_t, uintptr_t,
                                uint8_t) {
    Rec().nodeValues.push_back(value);
    return reinterpret_cast<vcl::TTreeNode*>(static_cast<uintptr_t>(Rec().nodeValues.size()));
}

void OnAddFolderRow(const char* name, const char* c, const char* m, const char* a, uintptr_t data,
                    uint8_t deleted, int32_t) {
    // Turns the fake node back into its value: data 2 reads nodeValues[1], and 0 or any number not
    // handed out by OnAddFolderNode gives 0.
    uint64_t value = data && data <= Rec().nodeValues.size() ? Rec().nodeValues[data - 1] : 0;
    Rec().rows.push_back(Row{name, 0, c, m, a, data, deleted != 0, true, value});
}

void OnLogError(const char* t) { Rec().errors.push_back(t); }
void OnLogWarning(const char* t) { Rec().warnings.push_back(t); }
void OnLogInfo(const char* t) { Rec().infos.push_back(t); }
// A null text is stored as an empty string, so Reported can still search it.
void OnGlobalError(const char* t, int) { Rec().reported.push_back(t ? t : ""); }

}  // namespace

// A function-local static, made on first use and shared by every callback and test in the process.
Recorder& Rec() {
    static Recorder r;
    return r;
}

void OnAddFileRow(const char* name, uint64_t size, const char*, const char* c, const char* m,
                  const char* a, uintptr_t data, uint8_t deleted) {
    Rec().rows.push_back(Row{name, size, c, m, a, data, deleted != 0, false, 0});
}

ThreadStatus MakeStatus() {
    // Only the row, node and log callbacks are set; every other member keeps the zero of this
    // value-initialization.
    ThreadStatus s{};
    s.AddFileRow = OnAddFileRow;
    s.AddFolderTreeNode = OnAddFolderNode;
    s.AddFolderRow = OnAddFolderRow;
    s.LogError = OnLogError;
    s.LogWarning = OnLogWarning;
    s.LogInfo = OnLogInfo;
    return s;
}

void InstallErrorHook() {
    GlobalErrorHandler = OnGlobalError;
    TErrHook = OnGlobalError;
}

// A substring match: "cluster" is found in "bad cluster 7".
bool Reported(const std::string& part) {
    for (const auto& r : Rec().reported)
        if (r.find(part) != std::string::npos) return true;
    return false;
}

// The path is taken by value, so ImageFileName points into a buffer that lives until LoadDisk
// returns.
bool OpenImage(VZ_Drive& drive, std::string path) {
    VZ_Source source{};
    source.ImageFileName = path.data();
    source.Flags = VZ_FILE;
    return drive.LoadDisk(&source);
}

bool OpenVolume(VZ_Drive& drive, const fixtures::Volume& v) {
    VZ_Source source{};
    std::string path = fixtures::PathOf(v.image);
    // An empty device opens the image file; otherwise the fixture disks are mapped and the
    // partition is opened on a physical disk at its start sector, the disk number parsed from
    // v.device past its first 13 characters.
    if (v.device.empty()) {
        source.ImageFileName = path.data();
        source.Flags = VZ_FILE;
    } else {
        testsupport::MapFixtureDisks();
        source.Flags = VZ_PHYSICAL;
        source.PhysicalNumber = static_cast<uint8_t>(std::stoi(v.device.substr(13)));
        source.StartSector = v.startSector;
    }
    return drive.LoadDisk(&source);
}

void ListTree(VZ_Drive& drive, const uint8_t* table, uint64_t firstCluster,
              const std::string& prefix, std::vector<Listed>& out, int depth) {
    ThreadStatus status = MakeStatus();
    // Cleared before each listing, so this folder's fake nodes start again at 1.
    Rec().rows.clear();
    Rec().nodeValues.clear();
    FatListParams params{firstCluster, 0, 0, table};
    drive.FatListDirectory(&params, &status);
    // What the listing passed over, in the words the window's line says,
    // with the folder named by its path ("/" for the root).
    const std::string folder = prefix.empty() ? "/" : prefix.substr(0, prefix.size() - 1);
    // For example, prefix "DOCS/OLD/" names the folder "DOCS/OLD".
    for (const std::string& line : FatPassedOverTexts(folder, params))
        Rec().warnings.push_back(line);
    // Copied out because each recursive call clears Rec().rows.
    std::vector<Row> rows = Rec().rows;
    for (const Row& r : rows) {
        out.push_back(Listed{prefix + r.name, r});
        // Recursion stops at depth 16, so folders that point at each other cannot recurse without
        // end.
        if (r.folder && depth < 16)
            ListTree(drive, table, r.folderValue, prefix + r.name + "/", out, depth + 1);
    }
}

}  // namespace fattest
