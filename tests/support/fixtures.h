// Test-side access to the disk images built by tests/fixtures/make_all.sh and
// to their reference listings (see tests/fixtures/README.md for the formats).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

// The folder of the images: $TROVEX_FIXTURES, empty when unset.
std::string Dir();

std::string PathOf(const std::string& relative);

std::vector<std::string> SplitTabs(const std::string& line);

// One file system of volumes.tsv: a volume image, or a partition of a disk.
struct Volume {
    std::string name;     // "fat16", "disk_mbr/p5": also the folder under expected/
    std::string image;    // path relative to Dir()
    uint64_t offset = 0;  // byte offset of the volume in the image
    uint32_t sectorSize = 512;
    std::string fs;            // "fat12", "fat16", "fat32", "ntfs"
    uint64_t startSector = 0;  // offset / sectorSize
    std::string device;        // "PHYSICALDRIVE0" for a partition of a mapped disk, else ""
};

// The volumes of volumes.tsv, or of another index with the same columns
// (special.tsv).
std::vector<Volume> Volumes(const std::string& index = "volumes.tsv");

std::optional<Volume> FindVolume(const std::string& name, const std::string& index = "volumes.tsv");

// A whole disk of disks.tsv, mapped as "\\.\<device>" by DeviceMap().
struct Disk {
    std::string name;   // "disk_mbr": also the folder of expected/<name>/mmls.txt
    std::string image;  // path relative to Dir()
    uint32_t sectorSize = 512;
    std::string device;  // "PHYSICALDRIVE0"
};

std::vector<Disk> Disks();

// The file to put in TROVEX_DEVICE_MAP so that the disks are physical drives.
std::string DeviceMap();

// One partition line of "mmls" output (slot "000:001" and so on; the meta
// and unallocated lines are left out).
struct MmlsLine {
    std::string slot;
    uint64_t start = 0;
    uint64_t length = 0;
    unsigned type = 0;  // the type byte in "(0x0c)"
};

std::vector<MmlsLine> Mmls(const std::string& disk);

// One row of expected/<volume>/manifest.tsv.
struct Entry {
    std::string type;   // as fls gives it: "r/r", "d/d", ...
    std::string inode;  // "12", "64-128-2"
    bool deleted = false;
    bool realloc = false;
    uint64_t size = 0;
    std::string mtime;    // "YYYY-MM-DD hh:mm:ss" UTC
    std::string sha256;   // "" when no content was saved
    std::string content;  // path relative to Dir(), "" when none
    std::string path;     // as fls -p gives it, '/' separated, no leading '/'

    bool IsDir() const { return type.size() == 3 && type[2] == 'd'; }
    bool IsFile() const { return type.size() == 3 && type[2] == 'r'; }
    // The saved content, nothing when none was saved or it cannot be read.
    std::optional<std::vector<uint8_t>> Content() const;
};

std::vector<Entry> Manifest(const std::string& volume);

// The live entry with this path, or the first deleted one if none is live.
std::optional<Entry> Find(const std::vector<Entry>& manifest, const std::string& path);

// One row of expected/<volume>/clusters.tsv: of the clusters that hold a
// deleted file's data, those the volume's $Bitmap marks in use (another
// file's now), as The Sleuth Kit reads the bitmap and the file's runs.
struct DeletedClusters {
    std::string inode;
    uint64_t clusters = 0;
    uint64_t inUse = 0;
    uint64_t firstByte = 0;  // the file's byte the first in use holds
    std::string path;        // as fls -p gives it ("$OrphanFiles/..." too)
};

std::vector<DeletedClusters> ClustersInUse(const std::string& volume);

// One row of expected/<volume>/claims.tsv: the clusters that hold a deleted
// file's data, and of them those the bitmap marks in use, those written
// again since (a live record, or a deleted one made after it, claims them)
// and those shared (a deleted record claims them of which it cannot be told
// which was made first), as The Sleuth Kit reads every record's runs and
// times and the bitmap.
struct ClaimedClusters {
    struct Span {
        uint64_t clusters = 0;
        uint64_t first = 0, last = 0;  // the file's bytes they hold
        std::string by;                // the name of the lowest record that claims the first
    };
    uint32_t record = 0;
    uint64_t clusters = 0;
    Span inUse, rewritten, shared;
    std::string path;  // as fls -p gives it
    // Every cluster belongs to other files now or was written again since.
    bool Overwritten() const {
        return clusters != 0 && inUse.clusters + rewritten.clusters == clusters;
    }
};

// The rows of claims.tsv; none where the build wrote no such file.
std::vector<ClaimedClusters> ClaimsOf(const std::string& volume);

// Whether every cluster of a deleted file (`path` as fls gives it, or an
// orphan's name; `icat` its bytes as icat reads them) is held by other files
// now or was written again since, as the volume's build left it: by its
// claims.tsv or its clusters.tsv where the build wrote one; on ntfsholes,
// where nothing was deleted after pieces.bin took the holes, a deleted
// one-cluster file whose bytes are not the "hole NNNNN" it was written with.
bool WhollyHeldByOtherFiles(const std::string& volume, const std::string& path,
                            const std::vector<uint8_t>& icat);

// One line of "fls -r -p" output: "r/r * 64-128-2(realloc):\tpath".
struct FlsLine {
    std::string type;
    bool deleted = false;
    bool realloc = false;
    std::string inode;
    std::string path;
};

std::optional<FlsLine> ParseFls(const std::string& line);

// expected/<volume>/fls.txt, or fls_deleted.txt when deletedOnly.
std::vector<FlsLine> Fls(const std::string& volume, bool deletedOnly = false);

}  // namespace fixtures
