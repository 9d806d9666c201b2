// The producer of every multithreaded scan ("Free_Clusters_Reader"): opens
// the source, lists the clusters to scan (the free clusters of a FAT or NTFS
// volume; every cluster of a source without a file system) and exports one
// cluster per buffer, tagged with its cluster number (or, without a file
// system, its index).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "disk/xdrive/x_drive.h"
#include "disk/xdrive/x_source.h"
#include "scan/tasks/cluster_geometry.h"
#include "scan/tasks/x_task.h"

namespace ZEMTA {

using CLUSTER_LIST = std::vector<uint32_t>;

class X_Drive_FreeClustersEnumerator : public X_Task {
public:
    X_Drive_FreeClustersEnumerator();
    ~X_Drive_FreeClustersEnumerator() override = default;

    bool Prepare() override;
    bool ProcessBuffer() override;
    void Finish() override;

    // Needs the first FAT copy in drive.FatTable; false without it.
    static bool BuildFatFreeList(X_Drive& drive, CLUSTER_LIST& list);
    static bool BuildNtfsFreeList(X_Drive& drive, CLUSTER_LIST& list);
    static uint32_t GetFatEntry(const X_Drive& drive, uint32_t cluster);
    // The timer's callback: posts the position; false stops the timer.
    static bool PostProgress(void* reader);

    X_Drive Drive;
    X_Timer ProgressTimer;
    uint32_t TimerInterval = 200;
    uint8_t SkipOverBadSectors = 0;
    std::atomic<uint8_t>* OwnContinueFlag = nullptr;
    X_SOURCE Source;
    CLUSTER_LIST Clusters;
    std::atomic<int32_t> NextIndex{0};
    std::atomic<int32_t> ClusterTotal{0};
    uint32_t SectorsPerRead = 0;
    uint8_t StartIsPercent = 1;
    int32_t StartValue = 0;
    // The source's geometry as it was when the source was opened.
    ClusterGeometry Geometry;

private:
    bool LoadFatCopy();
    bool SeekTo(uint64_t position);
    bool FailPrepare();
    void SetContinue(uint8_t value);
};

}  // namespace ZEMTA
