// How the NTFS reader of VZ_Drive reaches the volume: positioned reads of any
// alignment, whole clusters for the extraction core, and the output to an
// open file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/ntfs/extract_core.h"
#include "platform/win32/types.h"

class VZ_Drive;

// Bytes of the volume (from the partition start) that reads may reach.
uint64_t NtVolumeBytes(const VZ_Drive& drive);

// Reads len bytes at a byte position from the partition start, whatever the
// sector size: whole sectors are read and the bytes asked for copied out.
bool NtReadVolumeBytes(VZ_Drive& drive, uint64_t position, uint8_t* out, size_t len);
// The same without a report and without moving the drive's position, for
// readers that account for unreadable spots themselves.
bool NtReadVolumeQuiet(VZ_Drive& drive, uint64_t position, uint8_t* out, size_t len);

// Clusters of the drive's volume. The extraction's progress goes to the
// drive's progress record (whose updates serve the window messages), and the
// drive's cancel flag ends the extraction.
class VzClusterReader : public NtClusterReader {
public:
    explicit VzClusterReader(VZ_Drive& drive) : drive_(drive) {}
    bool ReadClusters(int64_t lcn, uint64_t clusters, uint8_t* out) override;
    bool Cancelled() override;
    void Progress(uint64_t done, uint64_t total) override;

private:
    VZ_Drive& drive_;
};

// Writes to an open file through WriteFile; clusters of the volume it lets
// the system copy to the file.
class VzHandleOutput : public NtOutput {
public:
    VzHandleOutput(VZ_Drive& drive, HANDLE file) : drive_(drive), file_(file) {}
    bool Write(const uint8_t* data, size_t size) override;
    bool CopyClusters(int64_t lcn, uint64_t size) override;

private:
    VZ_Drive& drive_;
    HANDLE file_;
    bool lost_ = false;  // the file position is unknown: nothing more is written
};
