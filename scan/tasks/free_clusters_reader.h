// The producer of every multithreaded scan ("Free_Clusters_Reader"): opens
// the source, lists the clusters to scan (the free clusters of a FAT or NTFS
// volume; every cluster of a source without a file system) and exports them
// one cluster per buffer, each tagged with its cluster number (or, without a
// file system, its index). Underneath, runs of adjacent clusters are read in
// one request per batch of the export ring, straight into it.
//
// A volume whose file system the listing could not read, or whose free
// clusters cannot be told, is read whole, as a source without a file system
// is, as the single-threaded scan reads it: its Geometry then places clusters
// from the volume's first sector, and the finders take that geometry.
//
// Unreadable sectors are found one by one, as the single-threaded scan finds
// them: a request that fails is halved until each sector that cannot be read
// stands alone. With skipping on, such a sector of damaged media reads as
// zeros, and each run of them is one warning for the message list; without
// it, the reading ends before the cluster that holds the first of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disk/source/bad_run.h"
#include "disk/xdrive/x_drive.h"
#include "disk/xdrive/x_reader.h"
#include "disk/xdrive/x_source.h"
#include "scan/single/read_report.h"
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

private:
    std::vector<ClusterRun> runs_;
    uint64_t total_ = 0;
};

// How far the scan came, for the log at the end of the scan. Written on
// the reader's thread when it ends (after its finders); read once every task
// has ended.
struct ReadOutcome {
    // Listed: the list was built, and the scan ended before its end.
    enum Kind { Open, Listed, ReachedEnd, Unreadable };
    Kind State = Open;
    // Listed: the first cluster that was not scanned, as its index in the
    // list and its first sector counted from the start of the source.
    // Unreadable: the index of the cluster that could not be read whole, the
    // first sector of it that cannot be read, and the system's error code.
    int64_t Index = 0;
    uint64_t Sector = 0;
    DWORD Error = 0;
    // Whether unreadable sectors were to be read as zeros, and how many runs
    // of them were.
    bool Skipping = false;
    uint32_t SkippedRuns = 0;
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
    // The warnings for the message list made since the last call, oldest
    // first (any thread); each was announced with WM_TASK_WARNING.
    std::vector<std::string> TakeWarnings();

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
    // With StartIsPercent 0, StartValue is the sector of the source (counted
    // from its first) from which the scan reads: the first cluster read is
    // the listed one that holds it, or the first after it.
    uint8_t StartIsPercent = 1;
    int32_t StartValue = 0;
    // The start setting as Settings.ini holds it, which the line that
    // refuses it quotes (the number when empty).
    std::string StartText;
    // The listing could not read the volume's file system: it is read whole.
    uint8_t FileSystemUnreadable = 0;
    // The source's geometry as it was when the source was opened, placing
    // clusters as the reader reads them (from the volume's first sector when
    // it reads the whole volume).
    ClusterGeometry Geometry;
    // The sector of the source before which nothing is examined: the start
    // sector, which the first cluster read may hold past its first sector.
    // Set, like Geometry, before ListReady.
    uint64_t FirstSector = 0;
    // Set once Prepare has listed the clusters: Geometry holds for the rest
    // of the scan, and the finders take it from here.
    std::atomic<uint8_t> ListReady{0};
    ReadOutcome Outcome;

private:
    bool FailPrepare();
    void SetContinue(uint8_t value);
    bool BuildList();
    // Lists every cluster of the volume from its first sector, read as a
    // source without a file system is, and says why.
    void ListWholeVolume(WholeVolumeCause cause);
    // Refuses a start outside the source or the list: the report, the line
    // that names the setting, and the source closed.
    bool RefuseStart(int64_t current, const std::string& report, const std::string& note);
    // The number of listed clusters that end at or before `sector` of the
    // partition: the index of the one that holds it, or of the first after.
    uint64_t ClustersBefore(uint64_t sector) const;
    // The next clusters to read: at most `most` of one run.
    bool NextRun(uint64_t most, uint64_t& first, uint64_t& count) const;
    void Advance(uint64_t count);
    // `count` adjacent clusters from `first` into `out`; returns how many of
    // them, from the first on, were read whole. Fewer when the reading ends
    // (the outcome says where and why).
    uint64_t ReadClusters(uint64_t first, uint64_t count, uint8_t* out);
    // `count` sectors of the partition from `first`; returns how many, from
    // the first on, hold what the source holds (or zeros, for a skipped one).
    uint64_t ReadSpan(uint64_t first, uint64_t count, uint8_t* out);
    // One request; false with the system's code in `error`.
    bool ReadOnce(uint64_t first, uint64_t count, uint8_t* out, DWORD& error);
    void EndUnreadable(uint64_t sector, DWORD error);
    // A sector read as zeros joins the open run when it follows it.
    void NoteBadSector(uint64_t sector, DWORD error);
    // Warns of the open run of sectors read as zeros, if any: the sector
    // after it was read, or the reading goes on elsewhere or ends.
    void CloseBadRun();
    void Warn(const std::string& text);
    void SettleOutcome();

    int64_t startIndex_ = 0;
    size_t run_ = 0;       // cursor: the run of the next cluster
    uint64_t offset_ = 0;  // and its place in that run
    // Reads the clusters through the drive's handle, one request at a time,
    // so that a failure is narrowed down here and reported in the scan's
    // words rather than read around by the drive.
    std::shared_ptr<X_SourceReader> raw_;
    // The open run of sectors read as zeros (sectors of the partition).
    BadRunGather badRun_;
    std::mutex warningsLock_;
    std::vector<std::string> warnings_;  // guarded by warningsLock_
};

}  // namespace ZEMTA
