// The file-record finder: NTFS file records anywhere in the scanned
// clusters, each read again from the source and taken as the single-threaded
// scan takes it (nt_found_record.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/tavro/memory/rawmem.h"
#include "core/tavro/memory/valloc.h"
#include "disk/ntfs/nt_found_record.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "layout/file_system.h"
#include "scan/tasks/finder_tasks.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;

namespace {

constexpr uint32_t kDefaultRecordSize = 1024;
// No NTFS volume has larger file records.
constexpr uint32_t kMaxRecordSize = 65536;

// The volume as the finder's source reads it, whole sectors at a time. The
// clusters of an attribute list can be placed only on an NTFS volume.
class VolumeAround : public NtFoundRecordVolume {
public:
    VolumeAround(X_Drive& drive, const ClusterGeometry& geometry)
        : drive_(drive), geometry_(geometry) {}
    bool ReadBytes(uint64_t at, uint8_t* out, size_t size) override {
        const uint64_t bps = geometry_.BytesPerSector();
        if (bps == 0 || size == 0) return size == 0;
        // Only the volume is read, as the older engine reads it: a place a
        // damaged list makes up past it is no read the drive should report.
        const uint64_t limit = geometry_.TotalSectors() > UINT64_MAX / bps
                                   ? UINT64_MAX
                                   : geometry_.TotalSectors() * bps;
        if (at > limit || size > limit - at || size > kNtMaxAttrListBytes + bps) return false;
        const uint64_t first = at / bps, skip = at - first * bps;
        const uint64_t sectors = (skip + size + bps - 1) / bps;
        std::vector<uint8_t> piece(static_cast<size_t>(sectors * bps));
        if (!drive_.ReadAt(geometry_.SectorPosition(first), piece.data(),
                           static_cast<int32_t>(sectors)))
            return false;
        std::memcpy(out, piece.data() + skip, size);
        return true;
    }
    // The drive's own file system: a volume read whole is placed from its
    // first sector (FS_NONE in the geometry), but its clusters are NTFS's.
    uint32_t BytesPerCluster() const override {
        return drive_.FileSystem.load() == FS_NTFS && drive_.BytesPerCluster > 0
                   ? static_cast<uint32_t>(drive_.BytesPerCluster)
                   : 0;
    }

private:
    X_Drive& drive_;
    const ClusterGeometry& geometry_;
};

int OnHit(void* context, uint32_t offset) {
    return static_cast<X_NTFS_FILE0_SEARCH*>(context)->OnFileRecordFound(offset) ? 1 : 0;
}

}  // namespace

const char* FileNameExtension(const char* name) {
    const char* last = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '.' || *p == '\\' || *p == ':') last = p;
    return last && *last == '.' ? last : "";
}

X_NTFS_FILE0_SEARCH::X_NTFS_FILE0_SEARCH() = default;

X_NTFS_FILE0_SEARCH::~X_NTFS_FILE0_SEARCH() {
    vfree(work_);
    if (RecordSource.Handle.load()) RecordSource.Close();
}

X_Drive* X_NTFS_FILE0_SEARCH::RecordReader() {
    return RecordSource.Handle.load() ? &RecordSource : Drive;
}

bool X_NTFS_FILE0_SEARCH::Prepare() {
    if (!WaitForSource()) return false;
    SectorSize = static_cast<int32_t>(Geometry.BytesPerSector());
    RecordSize = Geometry.MftRecordSize() ? Geometry.MftRecordSize() : kDefaultRecordSize;
    if (RecordSize > kMaxRecordSize) RecordSize = kDefaultRecordSize;
    work_ = static_cast<uint8_t*>(valloc(2 * Geometry.BytesPerSector() + RecordSize));
    // Without a source of its own the finder reads through the reader's. A
    // short source is the reader's to tell.
    RecordSource.ReportShortSource = 0;
    RecordSource.LoadDisk(&Drive->Source, 1);
    return true;
}

void X_NTFS_FILE0_SEARCH::Finish() {
    if (RecordSource.Handle.load()) RecordSource.Close();
    vfree(work_);
    work_ = nullptr;
}

bool X_NTFS_FILE0_SEARCH::ProcessBuffer() {
    // A record is looked for from the first sector the scan examines.
    searchFrom_ = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t(SectorsBeforeStart()) * Geometry.BytesPerSector(), ImportSize));
    TAVRO::System::Memory::PatternSearch(ImportBuffer + searchFrom_, RecordPattern,
                                         ImportSize - searchFrom_, 5, &OnHit, this);
    return true;
}

bool X_NTFS_FILE0_SEARCH::OnFileRecordFound(uint32_t offset) {
    if (StopFlag) return false;
    const uint64_t bps = Geometry.BytesPerSector();
    const uint64_t position = ImportFirstSector() * bps + searchFrom_ + offset;
    if (!work_) return true;
    // The record may run past the buffer: read it from the source.
    const uint64_t sector = position / bps;
    const uint32_t skip = static_cast<uint32_t>(position - sector * bps);
    const uint32_t sectors = static_cast<uint32_t>((skip + RecordSize + bps - 1) / bps);
    if (!RecordReader()->ReadAt(Geometry.SectorPosition(sector), work_,
                                static_cast<int32_t>(sectors)))
        return true;
    uint8_t* record = work_ + skip;
    if (!NtTakeFoundRecord(record, RecordSize)) return true;
    VolumeAround volume(*RecordReader(), Geometry);
    NtFoundFile file;
    if (!NtFoundRecordFile(record, RecordSize, position, volume, kNtEngineNameSize, file))
        return true;
    const size_t nameLength = std::min(file.name.size(), sizeof FileNameText - 1);
    std::memcpy(FileNameText, file.name.data(), nameLength);
    FileNameText[nameLength] = '\0';
    const char* extension = FileNameExtension(FileNameText);
    const size_t length = std::min(std::strlen(extension), sizeof ExtensionText - 1);
    std::memcpy(ExtensionText, extension, length);
    ExtensionText[length] = '\0';
    return SendFind(FileRecordFind{units::Bytes{position}, units::Bytes{file.size}, FileNameText,
                                   ExtensionText});
}

}  // namespace ZEMTA
