// Which clusters of an NTFS volume are free, decoded from its volume bitmap:
// the one decoding that the free-space readers of both scans call.
#pragma once

#include <atomic>
#include <cstdint>

#include "disk/source/free_runs.h"

// The clusters c < clusters whose bit in the first `bytes` bytes of the
// bitmap is clear; bits past the volume's last cluster name no cluster.
// False when `stop` was raised (it is looked at every so many bytes) or the
// sink stopped.
bool NtFreeRunsIn(const uint8_t* bitmap, uint64_t bytes, uint64_t clusters,
                  const std::atomic<uint8_t>* stop, const FreeRunSink& sink);
