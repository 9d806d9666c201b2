// The record search: NTFS file records anywhere in the data. Every hit of
// the record signature is read again from the device (a record may run past
// the scan buffer) and registered with its name, size and times, as the
// multithreaded engine's finder takes it (nt_found_record.h).
#include <cstring>
#include <string>

#include "core/tavro/memory/rawmem.h"
#include "disk/ntfs/nt_found_record.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/vz_drive.h"
#include "layout/file_system.h"
#include "scan/single/scanner.h"

namespace {

// The search's hit callback takes no context: the scanner that searches on
// this thread is its target.
thread_local TScanner* t_target = nullptr;

uint32_t RecordSizeOf(const VZ_Drive& d) {
    const int32_t r = d.MftRecordSize;
    return r >= 256 && r <= 65536 ? static_cast<uint32_t>(r) : kScanDefaultRecordSize;
}

FILETIME TimeOf(uint64_t time) {
    FILETIME t;
    t.dwLowDateTime = static_cast<uint32_t>(time);
    t.dwHighDateTime = static_cast<uint32_t>(time >> 32);
    return t;
}

// The volume as the scan's source reads it. The record search reads NTFS
// volumes and whole sources alike; the clusters of an attribute list can be
// placed only on the former.
class VolumeAround : public NtFoundRecordVolume {
public:
    explicit VolumeAround(VZ_Drive& drive) : drive_(drive) {}
    bool ReadBytes(uint64_t at, uint8_t* out, size_t size) override {
        return NtReadVolumeQuiet(drive_, at, out, size);
    }
    uint32_t BytesPerCluster() const override {
        return drive_.FileSystem == FS_NTFS && drive_.BytesPerCluster > 0
                   ? static_cast<uint32_t>(drive_.BytesPerCluster)
                   : 0;
    }

private:
    VZ_Drive& drive_;
};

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
    const uint64_t position = start - s->PartitionStart;
    if (!NtReadVolumeBytes(drive, position, record, R)) return 1;
    if (!NtTakeFoundRecord(record, R)) return 1;

    VolumeAround volume(drive);
    NtFoundFile file;
    if (!NtFoundRecordFile(record, R, position, volume, kScanNameBufferSize + 1, file)) return 1;
    const size_t dot = file.name.rfind('.');
    s->SetFoundName(file.name);
    s->SetFoundExtension(dot == std::string::npos ? std::string() : file.name.substr(dot));
    s->FoundSize = file.size;
    for (int i = 0; i < 3; ++i) s->FoundTimes[i] = TimeOf(file.times[i]);
    s->RegisterFileGeneric();
    return 1;
}
