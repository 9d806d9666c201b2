// How each engine reads a non-resident value along its runs, side by side.
// Both walk the runs with the shared core (extract_core.h) and take a value's
// sizes, block and delta alike (nt_attr_value.h); the limits in which they
// part are the rows below, and each engine sets its walk up from its row
// through NtRunJobFor, so no limit is written twice.
//
// What else differs stays with each engine, behind NtValuePlace: where blocks
// come from (the C allocator, the page allocator), whether an attribute list
// is followed (the older engine only), progress and Cancel (the older engine
// only), and which failures are reported (the older engine reports a delta
// that covers the whole value, the multithreaded one drops it silently).
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/ntfs/extract_core.h"

// Bytes per plain read that keep the disk busy: the least an extraction reads
// at once, whatever its request asks.
constexpr uint64_t kNtPieceBytes = uint64_t(1) << 20;
// Bytes per system copy of clusters to a target file: large enough to run at
// the disk's speed, small enough that the progress and a Cancel answer
// between pieces.
constexpr uint64_t kNtCopyPieceBytes = uint64_t(8) << 20;
// Sectors per read when an extraction names no buffer size.
constexpr uint32_t kNtDefaultBufferSectors = 16;

struct NtEngineExtract {
    // Plain reads take the request's buffer size (in sectors, at least
    // kNtPieceBytes, whole clusters); without it they are always
    // kNtPieceBytes, which the drive splits into its own read units.
    bool piecesFromRequest;
    // The volume's clusters are those the boot sector claims (what the
    // source reaches, when it claims none): a run past them ends the value
    // there, kept and cut. Data no run maps may be zeros up to the larger of
    // what the source reaches and what the boot sector claims. Without it, data
    // no run maps may be zeros up to what the source reaches, and a run past
    // that fails the read and with it the extraction. Not a difference the
    // engines were designed with: both were to meet the volume's end alike.
    // Keeping and cutting there is a mend of ours, so far made on VZ_Drive's
    // extraction only.
    bool endsAtClaimedVolume;
    // Plain clusters go to a target file by the system's copy, in pieces of
    // this many bytes; 0: through the engine's own buffer.
    uint64_t copyBytes;
    // Largest block that takes a value in memory (the page allocator counts
    // in 32 bits).
    uint64_t blockLimit;
};

// VZ_Drive: the listing, the recovery and the single-threaded scan.
inline constexpr NtEngineExtract kVzExtract{true, true, kNtCopyPieceBytes, SIZE_MAX - 1};
// X_Drive: the multithreaded scan.
inline constexpr NtEngineExtract kXExtract{false, false, 0, uint64_t(UINT32_MAX) - 1};

// The volume an extraction reads, as its drive knows it.
struct NtExtractVolume {
    uint32_t bytesPerSector = 0;
    uint32_t bytesPerCluster = 0;
    uint64_t reachBytes = 0;    // bytes from the partition start that reads may reach
    uint64_t claimedBytes = 0;  // the boot sector's size of the volume; 0 when unknown
};

// One non-resident value to read: its runs and sizes, the request's buffer
// size in sectors (0: none) and whether it goes to a file.
struct NtRunRequest {
    const NtRunlistElement* runlist = nullptr;
    int64_t remaining = 0;
    int64_t initialized = -1;  // below 0: the whole value is initialized
    unsigned compressionUnit = 0;
    uint32_t bufferSectors = 0;
    bool toFile = false;
    // The engine's decoder of compressed units.
    NtUnitDecoder decodeUnit = nullptr;
};

NtRunJob NtRunJobFor(const NtEngineExtract& engine, const NtExtractVolume& volume,
                     const NtRunRequest& request);

// Whether a value of `allocated` bytes may go into a block in memory: it must
// lie inside the volume and within the engine's allocator.
bool NtBlockFits(const NtEngineExtract& engine, uint64_t reachBytes, uint64_t allocated);

// What a delta cuts from the front of a value of `size` bytes: nothing for
// none, and nothing for one that covers the whole value (`dropped`), which
// would leave no value.
struct NtDeltaCut {
    uint64_t bytes = 0;
    bool dropped = false;
};
NtDeltaCut NtCutForDelta(int32_t delta, uint64_t size);
