// Which clusters of an NTFS volume are free, decoded from its volume bitmap:
// the one decoding that the free-space readers of both scans call.
#pragma once

#include <atomic>
#include <cstdint>

#include "disk/source/free_runs.h"

struct NtRunlistElement;

// The clusters c < clusters whose bit in the first `bytes` bytes of the
// bitmap is clear; bits past the volume's last cluster name no cluster.
// False when `stop` was raised (it is looked at every so many bytes) or the
// sink stopped.
bool NtFreeRunsIn(const uint8_t* bitmap, uint64_t bytes, uint64_t clusters,
                  const std::atomic<uint8_t>* stop, const FreeRunSink& sink);

// What the bitmap says of the clusters a deleted file's runs give it: NTFS
// frees them when it deletes the file, so one it marks in use now belongs
// to another file. Only clusters that hold the file's bytes below
// `dataBytes` count (those past it are not read: its initialised size);
// sparse runs and clusters past the bitmap's `clusters` are none of them.
struct NtClustersInUse {
    uint64_t clusters = 0;   // the clusters looked at
    uint64_t inUse = 0;      // of them, those the bitmap marks in use
    uint64_t firstByte = 0;  // the file's byte that the first of those holds
    bool All() const { return clusters != 0 && inUse == clusters; }
};

// `compressionUnit` is log2 of the clusters of a compressed unit (0: not
// compressed): such a unit's clusters hold the bytes of the whole unit, so
// the first byte named is the unit's first.
NtClustersInUse NtClustersInUseOf(const uint8_t* bitmap, uint64_t bytes, uint64_t clusters,
                                  const NtRunlistElement* runlist, uint64_t bytesPerCluster,
                                  uint64_t dataBytes, unsigned compressionUnit);
