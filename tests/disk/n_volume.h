// Opening the fixture NTFS volumes and listing their folder trees
// recursively through the ThreadStatus callbacks.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/nt_volume.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "platform/win32/win32.h"
#include "tests/fixtures/fixtures.h"

namespace ntest {

// One listed row. dates holds the created, modified and accessed texts in that order, and path is
// set only by NtListAll.
struct NtRow {
    std::string name, path;
    uint64_t size = 0;
    std::string dates[3];
    uintptr_t data = 0;
    bool deleted = false, folder = false;
    uintptr_t folderRef = 0;  // the folder's tree node
};

struct NtRecorder {
    std::vector<NtRow> rows;
    // nodeValues runs parallel to nodeRefs, one entry per fake node.
    std::vector<uintptr_t> nodeRefs;  // fake tree node i + 1 -> folder ref
    std::vector<uint64_t> nodeValues;
    std::vector<std::string> warnings, reported;
};

// A single global recorder is used because the callbacks are plain functions with no context
// argument.
inline NtRecorder& NtRec() {
    static NtRecorder r;
    return r;
}

inline void NtOnFileRow(const char* name, uint64_t size, const char*, const char* c, const char* m,
                        const char* a, uintptr_t data, uint8_t deleted) {
    NtRow r;
    r.name = name;
    r.size = size;
    r.dates[0] = c;
    r.dates[1] = m;
    r.dates[2] = a;
    r.data = data;
    r.deleted = deleted;
    NtRec().rows.push_back(r);
}

inline vcl::TTreeNode* NtOnFolderNode(vcl::TTreeNode*, const char*, uint64_t value, uint32_t,
                                      uintptr_t ref, uint8_t) {
    NtRec().nodeRefs.push_back(ref);
    NtRec().nodeValues.push_back(value);
    // The fake node is the new count, so the first folder gets 1 and none gets 0. A folder row's
    // data of 0 therefore never names a node.
    return reinterpret_cast<vcl::TTreeNode*>(uintptr_t(NtRec().nodeRefs.size()));
}

inline void NtOnFolderRow(const char* name, const char* c, const char* m, const char* a,
                          uintptr_t data, uint8_t deleted, int32_t) {
    NtRow r;
    r.name = name;
    r.dates[0] = c;
    r.dates[1] = m;
    r.dates[2] = a;
    r.data = data;
    r.deleted = deleted;
    r.folder = true;
    // Data is mapped back to its ref, e.g. data 2 reads nodeRefs[1]. Out-of-range data leaves
    // folderRef 0, so NtListAll does not descend into that folder.
    if (data && data <= NtRec().nodeRefs.size()) r.folderRef = NtRec().nodeRefs[data - 1];
    NtRec().rows.push_back(r);
}

inline void NtOnWarning(const char* t) { NtRec().warnings.push_back(t); }
inline void NtOnReport(const char* t, int) { NtRec().reported.push_back(t ? t : ""); }

inline ThreadStatus NtStatus() {
    ThreadStatus s{};
    s.AddFileRow = NtOnFileRow;
    s.AddFolderTreeNode = NtOnFolderNode;
    s.AddFolderRow = NtOnFolderRow;
    s.LogWarning = NtOnWarning;
    // Every call also reinstalls the report hooks, so reports go to this recorder for as long as
    // the test runs.
    GlobalErrorHandler = NtOnReport;
    TErrHook = NtOnReport;
    return s;
}

// A drive whose NTFS state is released however a test ends.
struct NtOpened {
    VZ_Drive drive;
    // Releasing the MFT state in the destructor frees it on early returns and failed assertions
    // too.
    ~NtOpened() { NtReleaseMftState(drive); }
};

// Opens a fixture volume (an image, or a partition of a mapped disk) and
// loads its MFT.
inline bool NtOpen(VZ_Drive& drive, const fixtures::Volume& v, uint32_t window = 16) {
    VZ_Source source{};
    // ImageFileName points into this local string, which stays alive until LoadDisk has returned.
    std::string path = fixtures::PathOf(v.image);
    if (v.device.empty()) {
        source.ImageFileName = path.data();
        source.Flags = VZ_FILE;
    } else {
        setenv("TROVEX_DEVICE_MAP", fixtures::DeviceMap().c_str(), 1);
        win32::ReloadDeviceMap();
        source.Flags = VZ_PHYSICAL;
        source.PhysicalNumber = uint8_t(std::stoi(v.device.substr(13)));
        source.StartSector = v.startSector;
    }
    // When LoadDisk fails, the MFT is never loaded and false is returned.
    return drive.LoadDisk(&source) && NtLoadMftState(drive, window, 512);
}

// Opens an image file that holds one NTFS volume.
inline bool NtOpenImage(VZ_Drive& drive, const std::string& image, uint32_t window = 16) {
    VZ_Source source{};
    // The path is copied so that a non-const pointer to it can be handed to the source.
    std::string path = image;
    source.ImageFileName = path.data();
    source.Flags = VZ_FILE;
    return drive.LoadDisk(&source) && NtLoadMftState(drive, window, 512);
}

// Lists every folder of the drive's tree, depth first; paths are '/'-joined
// below the root folder.
inline void NtListAll(VZ_Drive& drive, std::vector<NtRow>& out, uintptr_t folder = 0,
                      const std::string& prefix = "", int depth = 0) {
    ThreadStatus status = NtStatus();
    TreeNodeData record{};
    // A folder of 0 lists the root; the second argument to NtListFolder is true only in that case.
    record.NodeIndex = intptr_t(folder);
    status.CurrentNodeData = &record;
    // The recorder is cleared before listing, since it keeps only one folder's rows.
    NtRec().rows.clear();
    NtRec().nodeRefs.clear();
    NtRec().nodeValues.clear();
    drive.NtListFolder(&status, folder == 0);
    // The rows are moved out before recursing, because each deeper call clears the recorder again.
    std::vector<NtRow> rows = std::move(NtRec().rows);
    for (NtRow& r : rows) {
        r.path = prefix + r.name;
        // Descent stops at depth 300, so a folder cycle cannot recurse without end.
        const bool descend = r.folder && r.folderRef && depth < 300;
        // The ref and the child prefix are taken before r is moved into out.
        const uintptr_t ref = r.folderRef;
        const std::string below = descend ? r.path + "/" : std::string();
        out.push_back(std::move(r));
        if (descend) NtListAll(drive, out, ref, below, depth + 1);
    }
}

}  // namespace ntest
