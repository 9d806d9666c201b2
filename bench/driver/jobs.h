// The jobs of the benchmark driver, one per run: a signature scan of an image
// on either engine, the listing of a whole NTFS volume, the extraction of one
// NTFS file, the recovery of a whole volume. Each goes through the entry
// points the main window uses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/driver/host.h"

namespace bench {

struct Find {
    uint64_t start = 0;  // bytes from the start of the image
    uint64_t size = 0;
    std::string extension;
};

// How long a scan took, and how well the remaining time that the main
// window would show was estimated once a tenth of the source was read: from
// the time since the start and the share done, as the main window does.
struct ScanTiming {
    double totalMs = 0;
    bool sampled = false;  // the progress passed a tenth while the scan ran
    double sampleMs = 0;   // when it did, from the start
    double estimatedRemainingMs = 0;
    double Actual() const { return totalMs - sampleMs; }
};

// Scans a raw image for the formats whose extensions are given (".jpg" or
// "jpg", any case; "all" for every format of the database). Finds come in
// start order. False when the scan could not run.
bool RunSingleThreadedScan(Host& host, const std::string& image,
                           const std::vector<std::string>& extensions, std::vector<Find>& finds,
                           ScanTiming& timing);
bool RunMultithreadedScan(Host& host, const std::string& image,
                          const std::vector<std::string>& extensions, std::vector<Find>& finds,
                          ScanTiming& timing);

struct Listing {
    uint64_t fileRows = 0;
    uint64_t folderRows = 0;
    uint64_t foldersListed = 0;  // below the root folder
};

// Lists the root folder of an NTFS image and then every folder below it, as
// clicks on each folder node do. With `paths`, writes every row's path
// ('/'-joined below the root) there.
bool RunListing(Host& host, const std::string& image, FILE* paths, Listing& listing);
// The same listing through the disk library alone: every folder listed with
// its rows counted, not kept, so that time and memory are the engine's own,
// without the window's rows, sorting and tree nodes.
bool RunLibraryListing(Host& host, const std::string& image, Listing& listing);

// Recovers one file of an NTFS image into `folder`: the file at `path`
// ('/'-separated from the root folder), or, with an empty path, the file of
// MFT record `record`, named "record-N". Sets `written` to the file made.
bool RunExtraction(Host& host, const std::string& image, const std::string& path, uint32_t record,
                   const std::string& folder, std::string& written);

struct Walked {
    uint64_t files = 0;     // files written, whole or not
    uint64_t bytes = 0;     // bytes of them written
    uint64_t notWhole = 0;  // of them, those kept with a line that says what they lack
    uint64_t failed = 0;    // files not written
};

// Recovers every row of a volume image into `folder` (made when missing), as
// the Recover command does with every row of the root selected: the walk
// lists each folder as it enters it and recovers each file through the
// source cache. False when the volume could not be listed.
bool RunWalk(Host& host, const std::string& image, const std::string& folder, Walked& walked);

struct Lookups {
    uint64_t lookups = 0;  // lookups of each kind, and as many whole reads of both files
    double readingNs = 0;
    double lookupNs = 0;
};

// Every built-in text looked up `rounds` times through g, each with a read
// of the 8-bit and of the wide settings reader, on files written seconds
// before and left alone since, as a walk meets them; before each lookup,
// Settings.ini and the language file read whole (what a reader without a
// parsed copy costs at least).
bool RunLookups(Host& host, uint32_t rounds, Lookups& result);

}  // namespace bench
