// Recording ThreadStatus callbacks and error hook for the FAT and source
// tests, and helpers that open fixture volumes and list FAT folders
// recursively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/fat/fat_types.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "tests/support/fixtures.h"

namespace fattest {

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

Recorder& Rec();

// The file-row callback of MakeStatus(), for a test that wraps it.
void OnAddFileRow(const char* name, uint64_t size, const char* type, const char* c, const char* m,
                  const char* a, uintptr_t data, uint8_t deleted);

// A status whose callbacks record into Rec().
ThreadStatus MakeStatus();

// GlobalErrorHandler and TErrHook record into Rec().reported.
void InstallErrorHook();

bool Reported(const std::string& part);

// Opens an image file as a source.
bool OpenImage(VZ_Drive& drive, std::string path);

// Opens a fixture volume: an image file, or a partition of a mapped disk.
bool OpenVolume(VZ_Drive& drive, const fixtures::Volume& v);

struct Listed {
    std::string path;  // '/'-separated from the root
    Row row;
};

// Lists the folder and every folder below it (deleted ones too), depth first.
// What each listing passed over goes to Rec().warnings in the words of the
// window's lines, the folder named by its path from `prefix` ("/" for none).
void ListTree(VZ_Drive& drive, const uint8_t* table, uint64_t firstCluster,
              const std::string& prefix, std::vector<Listed>& out, int depth = 0);

}  // namespace fattest
