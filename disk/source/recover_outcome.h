// What one recovered file came out as, beside the result that says written
// or failed: a file may be written whole but for sectors that could not be
// read, or cut short of its listed size where the volume or the source
// holds no more of it; a deleted file may have lost its data to files
// written since, wholly or in part, or be pieced together around clusters
// other files hold; a live FAT file may have a chain the table breaks or
// runs into another file's, or a first cluster the volume does not have; an
// NTFS file's record
// may be damaged, or give sizes that contradict each other; a deleted file
// may not have been judged at all, where its volume could not tell
// (disk/source/volume_note.h). The user is told which, with true numbers,
// and never "OK" for a file that is not whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "disk/ntfs/nt_fault.h"
#include "disk/source/volume_note.h"

// Why a file was written shorter than its listed size.
enum class RecoverCut : uint8_t {
    None,
    ChainEnds,       // its cluster chain ends before its size does
    NoFreeClusters,  // a deleted file: no more free clusters follow on the volume
    PastVolumeEnd,   // its data lies past the end of the volume
    RunsEnd,         // its data runs end before its size does
    SourceEnds,      // the disk or image ends before the file does
};

struct RecoverOutcome {
    uint64_t Size = 0;     // the size the listing or the scan gave
    uint64_t Written = 0;  // bytes written; below Size when the file was cut
    // Bytes of the file written as zeros because they could not be read
    // (never more than Written), and the file offset of the first of them.
    // Only sectors inside the source count: past its end nothing is written.
    uint64_t Unreadable = 0;
    uint64_t FirstUnreadable = 0;
    RecoverCut Cut = RecoverCut::None;
    // A deleted file whose first cluster belongs to another file now: its
    // data was overwritten, and nothing of it is written.
    bool Overwritten = false;
    // A deleted file is taken as the free clusters from its first on; where
    // that passed over clusters in use, the file may hold, from the first
    // gap on, data that is not its own. The clusters passed over, and the
    // file offset of the first cluster taken after a gap.
    uint64_t PassedInUse = 0;
    uint64_t FirstGap = 0;
    // A deleted NTFS file whose clusters the volume's bitmap marks in use:
    // they belong to other files now. Every one: its data was overwritten
    // (Overwritten is set too), and nothing of it is written. Some: it is
    // written as its runs lead, and the bytes those clusters hold may be
    // their data. The clusters so held, of the clusters the file has on the
    // volume; the file offsets of the first and last byte they hold, and
    // whether that last byte is the file's last (from the first on).
    uint64_t TakenClusters = 0;
    uint64_t OwnClusters = 0;
    uint64_t FirstTaken = 0;
    uint64_t LastTaken = 0;
    bool TakenToEnd = true;
    // Clusters of an NTFS file that other records of its volume claim too
    // (the bitmap cannot tell them): how many of its OwnClusters, the first
    // and last of its bytes they hold (to its end: from the first on), and
    // the file that claims the first of them.
    struct Claimed {
        uint64_t clusters = 0;
        uint64_t first = 0, last = 0;
        bool toEnd = false;
        std::string by;
    };
    // A deleted file's clusters the bitmap marks free that a live file
    // holds, or a deleted file made after it claims: written again since
    // it was deleted. With those in use, all of them: its data was
    // overwritten (Overwritten is set too), and nothing of it is written.
    Claimed Rewritten;
    // A deleted file's clusters that a deleted file claims too of which it
    // cannot be told which was made first: either may have written them last.
    Claimed Shared;
    // A live file's clusters that another live file holds too: its runs
    // lead into that file's clusters.
    Claimed Crossed;
    // A FAT file whose first cluster lies outside the volume's clusters 2 to
    // LastCluster: no cluster of the volume is the file's, and nothing of it
    // is written.
    bool FirstOutside = false;
    uint64_t OutsideCluster = 0;
    uint64_t LastCluster = 0;
    // A live FAT file whose chain the table breaks: a cluster its chain
    // reaches that the table marks free (or whose entry the table does not
    // hold), and the cluster taken after a free entry as the one that
    // follows, are given to the file by no link; from the first such cluster
    // on, the file may hold data that is not its own. The clusters so held,
    // and the file offset of the first of them.
    uint64_t Unlinked = 0;
    uint64_t FirstUnlinked = 0;
    // An NTFS file: its record, what in it failed the file, and its sizes
    // where they contradict each other.
    NtRecordOutcome Ntfs;
    // A live FAT file whose chain runs into another chain (a cluster another
    // listed file names as its first, or one two table entries link to):
    // from that cluster on it may hold the other file's data. The file
    // offset of that cluster, and the listed file whose chain it joins ("":
    // none known).
    bool Joined = false;
    uint64_t FirstJoined = 0;
    std::string JoinedWith;
    // The user stopped the recovery before the file was written to its end:
    // it is neither recovered nor failed, and what was written of it is no
    // copy of it. A file written to its end before the stop was seen is whole.
    bool Stopped = false;
    // What the file's volume could not tell of it (VolumeNote bits): a
    // deleted NTFS file written as its runs lead, not checked for clusters
    // other files hold now because the volume's bitmap cannot be read. Such
    // a file is not called whole; the summary counts it apart.
    uint8_t VolumeNotes = 0;

    // Notes `bytes` zeros written from file offset `at` on.
    void AddUnreadable(uint64_t at, uint64_t bytes) {
        if (bytes == 0) return;
        FirstUnreadable = Unreadable ? std::min(FirstUnreadable, at) : at;
        Unreadable += bytes;
    }
    // Notes that the file ends at `length` bytes for `why`; the first cut counts.
    void CutAt(uint64_t length, RecoverCut why) {
        if (Cut != RecoverCut::None) return;
        Cut = why;
        Written = length;
    }
    // Notes `clusters` clusters in use passed over before the file offset `at`.
    void AddGap(uint64_t at, uint64_t clusters) {
        if (clusters == 0) return;
        if (PassedInUse == 0) FirstGap = at;
        PassedInUse += clusters;
    }
    // Notes `taken` of the file's `own` clusters held by other files now,
    // the first of them at the file offset `at`.
    void ClustersTaken(uint64_t taken, uint64_t own, uint64_t at) {
        if (taken == 0) return;
        TakenClusters = taken;
        OwnClusters = own;
        FirstTaken = at;
        if (taken >= own) Overwritten = true;
    }
    // Notes a cluster the table does not give to the file, at the file offset `at`.
    void AddUnlinked(uint64_t at) {
        if (Unlinked == 0) FirstUnlinked = at;
        ++Unlinked;
    }
    // Notes that the chain joins that of `with` at the file offset `at`.
    void JoinAt(uint64_t at, std::string with) {
        Joined = true;
        FirstJoined = at;
        JoinedWith = std::move(with);
    }
    // Notes that the file's first cluster is none of the volume's 2 to `last`.
    void FirstClusterOutside(uint64_t cluster, uint64_t last) {
        FirstOutside = true;
        OutsideCluster = cluster;
        LastCluster = last;
    }
    void NoteVolume(VolumeNote note) { VolumeNotes |= uint8_t(note); }
    bool Noted(VolumeNote note) const { return (VolumeNotes & uint8_t(note)) != 0; }
    // Whether other records claim some of its clusters too.
    bool Claims() const {
        return Rewritten.clusters != 0 || Shared.clusters != 0 || Crossed.clusters != 0;
    }
    // No byte of the file lies inside the source: nothing of it is written.
    bool NothingHeld() const { return Cut == RecoverCut::SourceEnds && Written == 0 && Size > 0; }
    // Whole as far as its allocation goes: all that may be wrong is an NTFS
    // size on record above the allocation, a record it was read from that
    // is torn, or a note of its volume, which the summary counts apart.
    bool WholeAllocation() const {
        return Unreadable == 0 && Cut == RecoverCut::None && !Overwritten && PassedInUse == 0 &&
               TakenClusters == 0 && Unlinked == 0 && !Joined && !Claims();
    }
    bool Whole() const {
        return WholeAllocation() && !Ntfs.OverAllocated() && !Ntfs.Suspect() && VolumeNotes == 0;
    }
};
