// The record search: NTFS file records anywhere in the data. Every hit of
// the record signature is read again from the device (a record may run past
// the scan buffer) and registered with its name, size and times.
#include <cstring>
#include <string>

#include "core/tavro/memory/rawmem.h"
#include "disk/ntfs/nt_file_name.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/vz_nt_io.h"
#include "layout/le.h"
#include "layout/mft_record.h"
#include "scan/single/scanner.h"

namespace {

// The search's hit callback takes no context: the scanner that searches on
// this thread is its target.
thread_local TScanner* t_target = nullptr;

uint32_t RecordSizeOf(const VZ_Drive& d) {
    const int32_t r = d.MftRecordSize;
    return r >= 256 && r <= 65536 ? static_cast<uint32_t>(r) : kScanDefaultRecordSize;
}

FILETIME TimeAt(const uint8_t* p) {
    FILETIME t;
    t.dwLowDateTime = layout::Le32(p);
    t.dwHighDateTime = layout::Le32(p + 4);
    return t;
}

}  // namespace

bool TScanner::NtSearchFileRecords(void*, TScanner* s, uint8_t* buffer, int32_t sectors,
                                   uint64_t position) {
    if (s == nullptr || buffer == nullptr || sectors <= 0) return true;
    s->BufferPosition = position;
    s->BufferStart = buffer;
    TScanner* outer = t_target;
    t_target = s;
    const uint64_t length = static_cast<uint64_t>(sectors) * s->SectorSize;
    TAVRO::System::Memory::MemFindPattern(buffer, s->RecordSignature, static_cast<uint32_t>(length),
                                          5, &TScanner::OnFileRecordFound);
    t_target = outer;
    return true;
}

int TScanner::OnFileRecordFound(uint32_t offset) {
    TScanner* s = t_target;
    if (s == nullptr || s->Source == nullptr) return 0;
    VZ_Drive& drive = s->Source->Drive;
    const uint64_t start = s->BufferPosition + offset;
    s->FoundStart = start;
    s->RecordPosition = start;
    if (start < s->PartitionStart) return 1;

    const uint32_t R = RecordSizeOf(drive);
    if (s->RecordBuffer.size() < R) s->RecordBuffer.assign(R, 0);
    uint8_t* record = s->RecordBuffer.data();
    if (!NtReadVolumeBytes(drive, start - s->PartitionStart, record, R)) return 1;
    if (!NtTakeFoundRecord(record, R)) return 1;

    char name[kScanNameBufferSize + 1] = {};
    size_t valueSize = 0;
    uintptr_t value =
        NtGetFileNameIn(record, R, layout::kAttrFileName, name, sizeof name, &valueSize);
    // A name kept in an extension record is reached through the volume's MFT.
    NtFileNameValue listed;
    if (value == kNtAttrNotFound && drive.FileSystem == FS_NTFS &&
        static_cast<uint32_t>(drive.MftRecordSize) == R &&
        NtFindFileName(drive, record, UINT64_MAX, listed, name, sizeof name)) {
        value = reinterpret_cast<uintptr_t>(listed.bytes);
        valueSize = listed.size;
    }
    if (value == kNtNotFileRecord || value == kNtAttrNotFound || value == kNtAttrNonResident ||
        valueSize < offsetof(layout::FileNameLayout, allocatedSize))
        return 1;
    const uint8_t* fileName = reinterpret_cast<const uint8_t*>(value);

    NtAttrSearch search;
    NtFindAttributesIn(record, R, layout::kAttrData, &search, nullptr);
    uint8_t* chosen = NtSelectAttributeIn(&search, layout::kAttrData);
    if (chosen == nullptr) return 1;
    // A stream named only by an attribute list needs the volume's own MFT.
    if (chosen == kNtChosenInList &&
        (drive.FileSystem != FS_NTFS || static_cast<uint32_t>(drive.MftRecordSize) != R))
        return 1;
    const int64_t size = drive.NtAllocAndExtractAttribute(record, layout::kAttrData, &search,
                                                          OA_GET_DATA_SIZE, nullptr);
    if (size < 0) return 1;

    const std::string text(name);
    const size_t dot = text.rfind('.');
    s->SetFoundName(text);
    s->SetFoundExtension(dot == std::string::npos ? std::string() : text.substr(dot));
    s->FoundSize = static_cast<uint64_t>(size);
    s->FoundTimes[0] = TimeAt(fileName + offsetof(layout::FileNameLayout, mftChanged));
    s->FoundTimes[1] = TimeAt(fileName + offsetof(layout::FileNameLayout, modified));
    s->FoundTimes[2] = TimeAt(fileName + offsetof(layout::FileNameLayout, accessed));
    s->RegisterFileGeneric();
    return 1;
}
