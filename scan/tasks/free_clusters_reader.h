// The producer of every multithreaded scan ("Free_Clusters_Reader"): opens
// the source, lists the clusters to scan (the free clusters of a FAT or NTFS
// volume; every cluster of a source without a file system) and exports them
// one cluster per buffer, each tagged with its cluster number (or, without a
// file system, its index). Underneath, runs of adjacent clusters are read in
// one call each, straight into the batches of the export ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "disk/xdrive/x_drive.h"
#include "disk/xdrive/x_source.h"
#include "scan/tasks/cluster_geometry.h"
#include "scan/tasks/x_task.h"

namespace ZEMTA {

// Adjacent clusters: First, First + 1, ... First + Count - 1.
struct ClusterRun {
    uint64_t First = 0;
    uint64_t Count = 0;
};

// The clusters to read, in ascending order, kept as runs: the free space of
// a mostly empty volume of billions of clusters is a handful of runs.
class CLUSTER_LIST {
public:
    void clear();
    // Adds a cluster above every listed one; it joins the last run when it
    // follows it.
    void Append(uint64_t cluster);
    void AppendRun(uint64_t first, uint64_t count);
    uint64_t Total() const { return total_; }
    const std::vector<ClusterRun>& Runs() const { return runs_; }
    // The run that holds the index-th cluster and the cluster's place in it;
    // false past the last cluster.
    bool Locate(uint64_t index, size_t& run, uint64_t& offset) const;
    // Every cluster, one by one (small lists only).
    std::vector<uint64_t> Expand() const;

private:
    std::vector<ClusterRun> runs_;
    uint64_t total_ = 0;
};

// How far the scan came, for the log at the end of the scan. Written on
// the reader's thread when it ends (after its finders); read once every task
// has ended.
struct ReadOutcome {
    // Listed: the list was built, and the scan ended before its end.
    enum Kind { Open, Listed, ReachedEnd, Unreadable, NoFreeList };
    Kind State = Open;
    // Listed and Unreadable: the first cluster that was not scanned, as its
    // index in the list and its first sector counted from the start of the
    // source (Unreadable: the cluster that could not be read, and the
    // system's error code).
    int64_t Index = 0;
    uint64_t Sector = 0;
    DWORD Error = 0;
};

class X_Drive_FreeClustersEnumerator : public X_Task {
public:
    X_Drive_FreeClustersEnumerator();
    ~X_Drive_FreeClustersEnumerator() override = default;

    bool Prepare() override;
    // One cluster into ExportBuffer (the batches go through ExportBatch).
    bool ProcessBuffer() override;
    bool ExportBatch(X_BufferRing::Slot& slot) override;
    void Finish() override;

    // The free clusters from the first FAT copy, read piece by piece; false
    // (and an empty list) when the FAT cannot be read or `stop` is set.
    static bool BuildFatFreeList(X_Drive& drive, CLUSTER_LIST& list,
                                 const std::atomic<uint8_t>* stop = nullptr);
    static bool BuildNtfsFreeList(X_Drive& drive, CLUSTER_LIST& list,
                                  const std::atomic<uint8_t>* stop = nullptr);
    // The timer's callback: posts the position; false stops the timer.
    static bool PostProgress(void* reader);

    X_Drive Drive;
    X_Timer ProgressTimer;
    uint32_t TimerInterval = 200;
    uint8_t SkipOverBadSectors = 0;
    std::atomic<uint8_t>* OwnContinueFlag = nullptr;
    X_SOURCE Source;
    CLUSTER_LIST Clusters;
    std::atomic<int64_t> NextIndex{0};
    std::atomic<int64_t> ClusterTotal{0};
    uint32_t SectorsPerRead = 0;
    uint8_t StartIsPercent = 1;
    int32_t StartValue = 0;
    // The source's geometry as it was when the source was opened.
    ClusterGeometry Geometry;
    ReadOutcome Outcome;

private:
    bool FailPrepare();
    void SetContinue(uint8_t value);
    bool BuildList();
    // The next clusters to read: at most `most` of one run.
    bool NextRun(uint64_t most, uint64_t& first, uint64_t& count) const;
    void Advance(uint64_t count);
    // `count` adjacent clusters from `first` into `out`, one read; false
    // when it fails.
    bool ReadClusters(uint64_t first, uint64_t count, uint8_t* out);
    // One cluster; a failure ends the reading with Outcome Unreadable.
    bool ReadOne(uint64_t cluster, uint8_t* out);
    void SettleOutcome();

    int64_t startIndex_ = 0;
    size_t run_ = 0;       // cursor: the run of the next cluster
    uint64_t offset_ = 0;  // and its place in that run
};

}  // namespace ZEMTA
