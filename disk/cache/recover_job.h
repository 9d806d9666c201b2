// One recovery of a listed row, as the file systems' recoveries take it.
#pragma once

#include <cstdint>
#include <string>

class VZ_Drive;
class VZ_SourceCache;
class VZPluginSlot;
struct TFileExtractor;
struct VZ_RecoverRequest;

struct RecoverJob {
    VZ_SourceCache* cache;
    TFileExtractor* context;
    VZ_RecoverRequest* request;
    VZ_Drive* drive;
    const uint8_t* fatTable;
    VZPluginSlot* slot;  // NULL for a background recovery
    uint64_t size;
    bool toMemory;
    bool fileMode;
    std::string folder;
    std::string name;  // the free name reserved in the folder (file mode)
};

// A listed NTFS file by its record number; a listed FAT file by its first
// cluster.
uintptr_t RecoverNtfsRow(RecoverJob& job, uint32_t recordNumber);
uintptr_t RecoverFatRow(RecoverJob& job, uint32_t firstCluster);
