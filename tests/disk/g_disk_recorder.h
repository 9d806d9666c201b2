// Recording callbacks for ThreadStatus and the error hook, and helpers that
// open fixture volumes and list FAT folders recursively.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "disk/fat/fat_types.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "platform/win32/win32.h"
#include "tests/fixtures/fixtures.h"

namespace gtest_disk {

struct Row {
    std::string name;
    uint64_t size = 0;
    std::string created, modified, accessed;
    uintptr_t data = 0;  // first cluster of a file; the fake tree node of a folder
    bool deleted = false;
    bool folder = false;
    uint64_t folderValue = 0;  // first cluster of a folder, from its tree node
};

// What the callbacks saw; one global instance, as the callbacks are plain functions.
struct Recorder {
    std::vector<Row> rows;
    std::vector<uint64_t> nodeValues;  // value of fake tree node i + 1
    std::vector<std::string> errors, warnings, infos, reported;
    void Clear() { *this = Recorder{}; }
};

inline Recorder& Rec() {
    static Recorder r;
    return r;
}

inline void OnAddFileRow(const char* name, uint64_t size, const char*, const char* c, const char* m,
                         const char* a, uintptr_t data, uint8_t deleted) {
    Rec().rows.push_back(Row{name, size, c, m, a, data, deleted != 0, false, 0});
}

inline vcl::TTreeNode* OnAddFolderNode(vcl::TTreeNode*, const char*, uint64_t value, uint32_t,
                                       uintptr_t, uint8_t) {
    Rec().nodeValues.push_back(value);
    return reinterpret_cast<vcl::TTreeNode*>(static_cast<uintptr_t>(Rec().nodeValues.size()));
}

inline void OnAddFolderRow(const char* name, const char* c, const char* m, const char* a,
                           uintptr_t data, uint8_t deleted, int32_t) {
    uint64_t value = data && data <= Rec().nodeValues.size() ? Rec().nodeValues[data - 1] : 0;
    Rec().rows.push_back(Row{name, 0, c, m, a, data, deleted != 0, true, value});
}

inline void OnLogError(const char* t) { Rec().errors.push_back(t); }
inline void OnLogWarning(const char* t) { Rec().warnings.push_back(t); }
inline void OnLogInfo(const char* t) { Rec().infos.push_back(t); }
inline void OnGlobalError(const char* t, int) { Rec().reported.push_back(t ? t : ""); }

inline ThreadStatus MakeStatus() {
    ThreadStatus s{};
    s.AddFileRow = OnAddFileRow;
    s.AddFolderTreeNode = OnAddFolderNode;
    s.AddFolderRow = OnAddFolderRow;
    s.LogError = OnLogError;
    s.LogWarning = OnLogWarning;
    s.LogInfo = OnLogInfo;
    return s;
}

inline void InstallErrorHook() {
    GlobalErrorHandler = OnGlobalError;
    TErrHook = OnGlobalError;
}

inline bool Reported(const std::string& part) {
    for (const auto& r : Rec().reported)
        if (r.find(part) != std::string::npos) return true;
    return false;
}

// Makes the fixture disks physical drives.
inline void MapFixtureDisks() {
    setenv("TROVEX_DEVICE_MAP", fixtures::DeviceMap().c_str(), 1);
    win32::ReloadDeviceMap();
}

inline std::string TestTmp(const std::string& sub) {
    const char* base = std::getenv("TROVEX_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp/trovex-disk-test") + "/" + sub;
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    return dir;
}

// Opens a fixture volume: an image file, or a partition of a mapped disk.
inline bool OpenVolume(VZ_Drive& drive, const fixtures::Volume& v) {
    VZ_Source source{};
    std::string path = fixtures::PathOf(v.image);
    if (v.device.empty()) {
        source.ImageFileName = path.data();
        source.Flags = VZ_FILE;
    } else {
        MapFixtureDisks();
        source.Flags = VZ_PHYSICAL;
        source.PhysicalNumber = static_cast<uint8_t>(std::stoi(v.device.substr(13)));
        source.StartSector = v.startSector;
    }
    return drive.LoadDisk(&source);
}

struct Listed {
    std::string path;  // '/'-separated from the root
    Row row;
};

// Lists the folder and every folder below it (deleted ones too), depth first.
inline void ListTree(VZ_Drive& drive, const uint8_t* table, uint64_t firstCluster,
                     const std::string& prefix, std::vector<Listed>& out, int depth = 0) {
    ThreadStatus status = MakeStatus();
    Rec().rows.clear();
    Rec().nodeValues.clear();
    FatListParams params{firstCluster, 0, 0, table};
    drive.FatListDirectory(&params, &status);
    std::vector<Row> rows = Rec().rows;
    for (const Row& r : rows) {
        out.push_back(Listed{prefix + r.name, r});
        if (r.folder && depth < 16)
            ListTree(drive, table, r.folderValue, prefix + r.name + "/", out, depth + 1);
    }
}

}  // namespace gtest_disk
