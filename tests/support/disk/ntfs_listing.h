// Opening the fixture NTFS volumes, listing their folder trees recursively
// through the ThreadStatus callbacks, and The Sleuth Kit's fls output as the
// reference of such a listing.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/nt_volume.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"
#include "tests/support/fixtures.h"

namespace ntfstest {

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
    std::vector<uintptr_t> nodeRefs;  // fake tree node i + 1 -> folder ref
    std::vector<uint64_t> nodeValues;
    std::vector<std::string> warnings, reported, infos;
};

NtRecorder& NtRec();

// A status whose callbacks record into NtRec(); the error hooks record too.
ThreadStatus NtStatus();

// A drive whose NTFS state is released however a test ends.
struct NtOpened {
    VZ_Drive drive;
    ~NtOpened() { NtReleaseMftState(drive); }
};

// Opens a fixture volume (an image, or a partition of a mapped disk) and
// loads its MFT.
bool NtOpen(VZ_Drive& drive, const fixtures::Volume& v, uint32_t window = 16);

// Opens an image file that holds one NTFS volume.
bool NtOpenImage(VZ_Drive& drive, const std::string& image, uint32_t window = 16);

// Lists every folder of the drive's tree, depth first; paths are '/'-joined
// below the root folder.
void NtListAll(VZ_Drive& drive, std::vector<NtRow>& out, uintptr_t folder = 0,
               const std::string& prefix = "", int depth = 0);

// The record number of an fls inode ("64-128-2").
uint32_t RecordOf(const std::string& inode);

// Streams ("file:stream"), The Sleuth Kit's virtual orphan folder and the
// names it makes up for records without one have no row of their own in the
// listing.
bool Listable(const fixtures::FlsLine& l);

// Where the listing shows an entry of fls: what fls finds no folder for
// ("$OrphanFiles/...") is under "Lost files" ("|LF/...").
std::string ListedPath(const std::string& flsPath);

struct Reference {
    std::map<uint32_t, std::set<std::string>> files;  // record -> its names
    std::map<std::string, bool> deleted;              // path -> deleted
    std::set<std::string> folders;
};

Reference ReferenceOf(const std::vector<fixtures::FlsLine>& fls);

// Every file row is a name of its record as fls gives it, with fls's deleted
// mark, and is listed once; every folder row is a folder of fls; every name
// fls lists is listed.
void ExpectListingMatches(const std::vector<NtRow>& ours, const Reference& ref,
                          const std::string& name);

}  // namespace ntfstest
