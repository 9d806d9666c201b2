// The engine-neutral core of extracting a non-resident attribute: walking its
// runlist, reading clusters, decoding LZNT1 compression units and handing the
// value's bytes to an output. Both disk engines drive it through the two small
// interfaces below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/ntfs/runlist.h"

// Reads whole clusters of the volume.
class NtClusterReader {
public:
    virtual ~NtClusterReader() = default;
    // Reads `clusters` clusters from `lcn` on into out (clusters x bytes per
    // cluster bytes).
    virtual bool ReadClusters(int64_t lcn, uint64_t clusters, uint8_t* out) = 0;
    // Reads the clusters keeping what can be read: what cannot (an
    // unreadable sector, the source's end) becomes zeros. Returns the bytes
    // that became zeros, and in firstLost the offset in out of the first of
    // them. This one retries a failed read cluster by cluster.
    virtual uint64_t ReadClustersKeeping(int64_t lcn, uint64_t clusters, uint64_t bytesPerCluster,
                                         uint8_t* out, uint64_t& firstLost);
    // Bytes of the volume, from its start, that the source holds. Clusters
    // past them are never read: the value ends where its data would lie
    // there. A reader may lower it when a read meets the source's end, and
    // then counts nothing past that end among the bytes it could not read.
    virtual uint64_t HeldBytes() { return UINT64_MAX; }
    // Polled between pieces and units.
    virtual bool Cancelled() { return false; }
    // Told between pieces and units how many bytes of the value are done (at
    // least a megabyte apart, and once more when all are); a reader whose
    // source serves a window may show it and let the user's messages run.
    virtual void Progress(uint64_t done, uint64_t total) {}
};

// Receives the value's bytes in order.
class NtOutput {
public:
    virtual ~NtOutput() = default;
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    virtual bool WriteZeros(uint64_t size);
    // Where the next `size` bytes may be read to directly, or NULL; a caller
    // that fills it then calls Commit(size).
    virtual uint8_t* Direct(size_t size) { return nullptr; }
    virtual void Commit(size_t size) {}
    // Takes the next `size` bytes straight from the volume, from cluster
    // `lcn` on, without passing them through the caller (a file output lets
    // the system copy them). False when it took nothing: the caller then
    // reads the clusters and writes them itself.
    virtual bool CopyClusters(int64_t lcn, uint64_t size) { return false; }
};

// Output into a caller-owned block; never writes past its size.
class NtMemoryOutput : public NtOutput {
public:
    NtMemoryOutput(uint8_t* block, size_t size) : block_(block), size_(size) {}
    bool Write(const uint8_t* data, size_t size) override;
    bool WriteZeros(uint64_t size) override;
    uint8_t* Direct(size_t size) override;
    void Commit(size_t size) override { used_ += size; }
    size_t Used() const { return used_; }

private:
    uint8_t* block_;
    size_t size_, used_ = 0;
};

// Leaves out the first `delta` bytes of what passes through it.
class NtSkipOutput : public NtOutput {
public:
    NtSkipOutput(NtOutput& next, uint64_t skip) : next_(next), skip_(skip) {}
    bool Write(const uint8_t* data, size_t size) override;
    bool WriteZeros(uint64_t size) override;
    bool CopyClusters(int64_t lcn, uint64_t size) override {
        return skip_ == 0 && next_.CopyClusters(lcn, size);
    }

private:
    NtOutput& next_;
    uint64_t skip_;
};

enum class NtExtractStatus {
    Ok,
    Cancelled,
    ReadFailed,
    WriteFailed,
    BadRunlist,
    BadCompression,
    NoMemory,
    BadSize,
    SourceEnds
};

const char* NtExtractStatusText(NtExtractStatus status);

// The LZNT1 decoder of one compression unit, as each engine offers it (the
// shared one in lznt1.h beneath): 0, or -1 for bad data; `produced` receives
// the bytes of the whole chunks decoded.
using NtUnitDecoder = int (*)(uint8_t* destination, uint32_t destinationSize, const uint8_t* source,
                              uint32_t sourceSize, size_t* produced);

struct NtRunJob {
    const NtRunlistElement* runlist = nullptr;
    uint64_t dataSize = 0;         // bytes to produce
    uint64_t initializedSize = 0;  // bytes from here on read as zeros
    unsigned compressionUnit = 0;  // log2 clusters per unit, 0 = plain
    uint32_t bytesPerCluster = 0;
    size_t pieceBytes = 0;   // bytes per read of a plain run
    uint64_t copyBytes = 0;  // bytes per copy of a plain run the output takes itself; 0 = none
    // Most bytes written as zeros for data that no run maps (the volume's
    // size): a value claiming more is damage of its size, and stops.
    uint64_t unmappedLimit = UINT64_MAX;
    // Clusters the volume holds. The value ends where a run points past
    // them: the volume holds nothing there, and a damaged run must not turn
    // into a file of zeros as large as the run.
    uint64_t volumeClusters = UINT64_MAX;
    // The decoder of compressed units; NULL: NtLznt1Decode itself.
    NtUnitDecoder decodeUnit = nullptr;
};

// Why a value ended before its data size.
enum class NtExtractCut { None, PastVolumeEnd, RunsEnd, SourceEnds };

// What a damaged value came out as.
struct NtExtractOutcome {
    bool complete = false;     // the value reached the output, whole or cut
    uint64_t zeroedBytes = 0;  // of its bytes, those that could not be read and are zeros
    uint64_t firstZeroed = 0;  // the value offset of the first of them
    NtExtractCut cut = NtExtractCut::None;
    uint64_t cutAt = 0;  // bytes produced when cut
};

// Produces the value's dataSize bytes: holes give zeros, plain runs are read
// piece by piece, compressed units are decoded one by one whatever runs their
// clusters lie in. Damage does not stop it: what cannot be read, clusters the
// runlist does not map and units that do not decode come out as zeros (a
// damaged unit as far as it decodes), and the first such damage is the
// result, with the outcome complete. Where the runs end before the data
// does, or point past the volume, the value ends there (BadRunlist, the
// outcome complete and cut); where its data would lie past the end of the
// source (the reader's HeldBytes) it ends too (SourceEnds), with every byte
// the source holds before that point. Ok only for a value read whole; a
// cancel, a failed write, a lack of memory or damaged sizes stop it.
NtExtractStatus NtExtractRuns(const NtRunJob& job, NtClusterReader& reader, NtOutput& output,
                              NtExtractOutcome* outcome = nullptr);

// Bytes per write of a value to a target file: for a longer write the
// system's page cache takes blocks of memory as large as the write, and
// finding those on a busy machine costs several times the copy, while more
// calls of this size cost next to nothing.
constexpr size_t kNtWritePieceBytes = size_t(64) << 10;

// Largest compression unit taken from a disk, in clusters (log2).
constexpr unsigned kNtMaxCompressionUnit = 12;
// Largest compression unit in bytes: a unit is held twice in memory, and a
// damaged unit size on a volume of large clusters must not ask for gigabytes.
constexpr uint64_t kNtMaxCompressionUnitBytes = uint64_t(1) << 24;
