#include <algorithm>
#include <cstring>

#include "core/tavro/memory/rawmem.h"
#include "core/tavro/memory/valloc.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "layout/mft_record.h"
#include "scan/tasks/finder_tasks.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;

namespace {

constexpr uint32_t kDefaultRecordSize = 1024;
// No NTFS volume has larger file records.
constexpr uint32_t kMaxRecordSize = 65536;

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
    const uintptr_t named =
        NtGetFileNameIn(record, RecordSize, layout::kAttrFileName, FileNameText, kNtEngineNameSize);
    if (named == kNtNotFileRecord || named == kNtAttrNotFound || named == kNtAttrNonResident)
        return true;
    NtAttrSearch search;
    NtFindAttributesIn(record, RecordSize, layout::kAttrData, &search, nullptr);
    uint8_t* chosen = NtSelectAttributeIn(&search, layout::kAttrData);
    if (!chosen || chosen == kNtChosenInList) return true;
    const int64_t size = RecordReader()->NtAllocAndExtractAttribute(
        record, layout::kAttrData, &search, OA_GET_DATA_SIZE, nullptr);
    if (size < 0) return true;
    const char* extension = FileNameExtension(FileNameText);
    const size_t length = std::min(std::strlen(extension), sizeof ExtensionText - 1);
    std::memcpy(ExtensionText, extension, length);
    ExtensionText[length] = '\0';
    return SendFind(FileRecordFind{units::Bytes{position},
                                   units::Bytes{static_cast<uint64_t>(size)}, FileNameText,
                                   ExtensionText});
}

}  // namespace ZEMTA
