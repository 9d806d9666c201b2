// The contract tests' view of the two disk engines: the older engine
// (VZ_Drive, through the source cache that lists a source into the drive tree
// and recovers its rows, as the window's callbacks see it) and the
// multithreaded scan engine's source (X_Drive, which opens and reads a source
// and extracts NTFS records' data). Each adapter calls its engine's members as
// the programs do. What an engine cannot do is said once, in its
// capabilities, so a test asks for what both give without testing which
// engine it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "disk/source/vz_source.h"

namespace contracts {

using Bytes = std::vector<uint8_t>;

struct Geometry {
    int32_t fileSystem = FS_NOT_LOADED;
    int32_t bytesPerSector = 0;
    int32_t sectorsPerCluster = 0;
    int32_t bytesPerCluster = 0;
    uint64_t totalSectors = 0;
    uint64_t startSector = 0;
    uint64_t totalClusters = 0;
    int32_t mftRecordSize = 0;
    uint64_t mftCluster = 0;          // NTFS
    uint16_t fatReservedSectors = 0;  // FAT
    bool operator==(const Geometry&) const = default;
};
void PrintTo(const Geometry& g, std::ostream* out);

// One row of a listing.
struct Listed {
    // '/'-separated from the root; the name alone where the engine lists an
    // NTFS volume record by record.
    std::string path;
    bool folder = false;
    bool deleted = false;
    bool inLostFiles = false;  // NTFS: a record whose folder is not known
    // The record's data lies in extension records that its $ATTRIBUTE_LIST
    // names, which an engine without that capability does not read: its size
    // is then unknown.
    bool dataInExtensions = false;
    uint64_t size = 0;
    uint64_t ref = 0;  // NTFS: the record number; FAT: the first cluster
};

struct Capabilities {
    bool listsFat = false;        // lists and recovers the files of FAT volumes
    bool ntfsFolders = false;     // lists NTFS by folders (paths), else by records
    bool attributeLists = false;  // follows $ATTRIBUTE_LIST into extension records
    // Refuses a deleted NTFS file whose every cluster the volume's bitmap
    // marks in use (another file's now), and writes nothing of it.
    bool judgesDeletedClusters = false;
};

class DiskEngine {
public:
    virtual ~DiskEngine() = default;
    virtual bool Load(const VZ_Source& source) = 0;
    virtual Geometry Geo() const = 0;
    // Whole sectors from a sector of the volume on.
    virtual bool ReadSectors(uint64_t sector, uint32_t count, uint8_t* out) = 0;
    // Every file and folder of the volume (FAT only with listsFat).
    virtual std::vector<Listed> List() = 0;
    // A listed file's bytes; nullopt when they cannot be recovered.
    virtual std::optional<Bytes> Recover(const Listed& file) = 0;
    // What the engine reported as errors.
    virtual std::vector<std::string> Errors() const = 0;
};

struct EngineKind {
    std::string name;
    Capabilities can;
    std::function<std::unique_ptr<DiskEngine>()> make;
};
void PrintTo(const EngineKind& kind, std::ostream* out);
const std::vector<EngineKind>& Engines();

}  // namespace contracts
