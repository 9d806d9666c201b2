// The finders of lost partitions (scan type 6), lost FAT folders (type 2)
// and NTFS file records (type 1): consumers of the reader's clusters that
// send each find to the scan window as a typed record (scan_find.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "disk/xdrive/x_drive.h"
#include "scan/tasks/cluster_geometry.h"
#include "scan/tasks/scan_find.h"
#include "scan/tasks/x_task.h"

namespace ZEMTA {

// What every finder shares: the reader's source and a copy of its geometry,
// taken when the source is open.
class X_FinderTask : public X_Task {
public:
    void Finish() override {}

    X_Drive* Drive = nullptr;
    ClusterGeometry Geometry;
    // The reader's first sector to examine (the start setting's sector).
    uint64_t FirstSector = 0;

protected:
    // Waits (100 ms between tests) until the reader's source is open, then
    // copies its geometry. False when the task or its source is told to stop
    // first, or when there is no source to wait for.
    bool WaitForSource();
    // First sector, relative to the partition, of the cluster of the last
    // imported buffer.
    uint64_t ImportFirstSector() const { return Geometry.FirstSectorOfCluster(ImportTag); }
    // The sectors at the start of the last imported buffer that lie before
    // FirstSector: only the first cluster read may begin before it, and no
    // find is looked for there.
    int32_t SectorsBeforeStart() const {
        const uint64_t first = ImportFirstSector();
        return first >= FirstSector
                   ? 0
                   : static_cast<int32_t>(std::min<uint64_t>(FirstSector - first, INT32_MAX));
    }
    // Sends a find to the scan window and waits for its handler; false when
    // the send failed (the task is told to stop).
    bool SendFind(const ScanFind& find);
};

class X_PARTITION_SEARCH : public X_FinderTask {
public:
    ~X_PARTITION_SEARCH() override;

    bool Prepare() override;
    bool ProcessBuffer() override;
    void Finish() override;

    // The file system whose boot sector this is by the finder's marks
    // (layout::PartitionFinderFileSystem); FS_NONE for any other sector.
    static int32_t DetectBootSector(const uint8_t* sector);
    bool MakeFoundItem(const uint8_t* sector, int32_t kind, PartitionFind& item, int32_t index);

    int32_t SectorSize = 0;
    int32_t SectorsPerBuffer = 0;
    // Where a find stands beside the copies of boot sectors is told by other
    // sectors of the source, read through a source of the finder's own, so
    // they can still be read after the reader has closed its source.
    X_Drive CopySource;

private:
    // One sector of the partition from the source; false when unreadable.
    bool ReadSector(uint64_t sector, uint8_t* out);
    void Label(int32_t kind, PartitionFind& item) const;

    uint8_t drive_ = 0;
    uint16_t flags_ = 0;
};

class X_FAT_FOLDER_SEARCH : public X_FinderTask {
public:
    bool Prepare() override;
    bool ProcessBuffer() override;

    static bool IsFolderStart(const uint8_t* sector);

    int32_t SectorSize = 0;
    int32_t SectorsPerBuffer = 0;
};

class X_NTFS_FILE0_SEARCH : public X_FinderTask {
public:
    X_NTFS_FILE0_SEARCH();
    ~X_NTFS_FILE0_SEARCH() override;

    bool Prepare() override;
    bool ProcessBuffer() override;
    void Finish() override;
    // One hit of the pattern at a byte offset of the import buffer; false
    // ends the search of this buffer.
    bool OnFileRecordFound(uint32_t offset);

    uint8_t RecordPattern[6] = {'F', 'I', 'L', 'E', '0', 0};
    int32_t SectorSize = 0;
    uint32_t RecordSize = 0;
    char FileNameText[1024] = {};
    char ExtensionText[516] = {};
    // The records are read through a source of the finder's own, so they can
    // still be read after the reader has closed its source.
    X_Drive RecordSource;

private:
    X_Drive* RecordReader();
    uint8_t* work_ = nullptr;  // valloc: two sectors and a record
    // Bytes of the import buffer before the one the search started at.
    uint32_t searchFrom_ = 0;
};

// The extension of a file name: from its last '.' when no '\' or ':'
// follows it, else empty.
const char* FileNameExtension(const char* name);

}  // namespace ZEMTA
