#include "disk/ntfs/nt_extract_rules.h"

#include <algorithm>

namespace {

uint64_t PieceBytes(const NtEngineExtract& engine, const NtExtractVolume& volume,
                    uint32_t sectors) {
    if (!engine.piecesFromRequest) return kNtPieceBytes;
    // At most 2^32 sectors of fewer than 2^32 bytes: no product wraps.
    uint64_t bytes = uint64_t(sectors ? sectors : kNtDefaultBufferSectors) * volume.bytesPerSector;
    if (bytes < kNtPieceBytes) bytes = kNtPieceBytes;
    const uint64_t bpc = volume.bytesPerCluster > 0 ? volume.bytesPerCluster : 512;
    return (bytes + bpc - 1) / bpc * bpc;
}

}  // namespace

NtRunJob NtRunJobFor(const NtEngineExtract& engine, const NtExtractVolume& volume,
                     const NtRunRequest& request) {
    NtRunJob job;
    job.runlist = request.runlist;
    job.dataSize = request.remaining > 0 ? uint64_t(request.remaining) : 0;
    job.initializedSize = request.initialized >= 0 ? uint64_t(request.initialized) : job.dataSize;
    job.compressionUnit = request.compressionUnit;
    job.bytesPerCluster = volume.bytesPerCluster;
    job.pieceBytes = size_t(PieceBytes(engine, volume, request.bufferSectors));
    if (engine.endsAtClaimedVolume) {
        // The volume's own size, not the source's: a run past it is damage
        // of the runs. Where an image ends before its volume, the reader's
        // end of the source ends the value instead.
        job.unmappedLimit = std::max(volume.reachBytes, volume.claimedBytes);
        // Its clusters are those the boot sector counts, also where the
        // source holds more: the last sectors of an NTFS volume, its boot
        // sector's copy among them, fill no cluster of it.
        if (volume.bytesPerCluster > 0)
            job.volumeClusters = (volume.claimedBytes ? volume.claimedBytes : job.unmappedLimit) /
                                 volume.bytesPerCluster;
    } else {
        job.unmappedLimit = volume.reachBytes;
    }
    if (request.toFile) job.copyBytes = engine.copyBytes;
    job.decodeUnit = request.decodeUnit;
    return job;
}

bool NtBlockFits(const NtEngineExtract& engine, uint64_t reachBytes, uint64_t allocated) {
    return allocated <= reachBytes && allocated <= engine.blockLimit;
}

NtDeltaCut NtCutForDelta(int32_t delta, uint64_t size) {
    NtDeltaCut cut;
    if (delta <= 0) return cut;
    if (uint64_t(delta) >= size) {
        cut.dropped = true;
        return cut;
    }
    cut.bytes = uint64_t(delta);
    return cut;
}
