// Runlists: the mapping of an attribute's virtual clusters to volume clusters,
// decoded from the mapping pairs of one or more extents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "disk/ntfs/nt_fault.h"

// One run. LCN >= 0 is a real cluster (cluster 0 included: $Boot lives there).
struct NtRunlistElement {
    int64_t VCN;
    int64_t LCN;
    int64_t length;
};
static_assert(sizeof(NtRunlistElement) == 24);

constexpr int64_t kNtLcnHole = -1;       // sparse: reads as zeros
constexpr int64_t kNtLcnNotMapped = -2;  // location held by an extent not decoded yet
constexpr int64_t kNtLcnEnd = -3;        // terminator of a complete runlist

// A runlist is a malloc'ed array ended by its terminator, the first element
// whose length is 0; its holder releases it with free().

bool NtRunlistAreMergeable(const NtRunlistElement* first, const NtRunlistElement* second);
void NtRunlistMergeRun(NtRunlistElement* first, const NtRunlistElement* second);

// Merges the runlist of a later extent into the runlist built so far.
// Success: the merged array is returned and both inputs are released.
// Failure (overlapping or damaged runlists, no memory): NULL, and both inputs
// stay allocated and owned by the caller.
NtRunlistElement* NtRunlistsMerge(NtRunlistElement* destination, NtRunlistElement* source);

// Decodes the mapping pairs of one non-resident attribute. `attrSize` bounds
// every read: the caller passes the bytes of the attribute that lie inside its
// record. With `existing`, the new runlist is merged into it (see
// NtRunlistsMerge for ownership). NULL on any failure; where the attribute's
// own bytes are the cause, `fault` (when given) says which. A highest VCN
// that differs from where the runs end is passed over where the runs of a
// base extent cover what the record allocates and its data lies within:
// the runs are taken, and `spared` (when given) says so (HighestVcn).
NtRunlistElement* NtDecompressMappingPairs(uint32_t bytesPerCluster, const uint8_t* attr,
                                           size_t attrSize, NtRunlistElement* existing,
                                           NtFault* fault = nullptr, NtFault* spared = nullptr);

// Whether every cluster up to the terminator is mapped (no not-mapped run)
// and the runlist ends with the end marker.
bool NtRunlistIsComplete(const NtRunlistElement* runlist);

// Owns a runlist: releases it with free().
struct NtRunlistFree {
    void operator()(NtRunlistElement* p) const { std::free(p); }
};
using NtRunlistPtr = std::unique_ptr<NtRunlistElement, NtRunlistFree>;
