// The free-space readers: the free clusters of a FAT volume by its loaded
// FAT, and of an NTFS volume by its volume bitmap, one cluster per call.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/record.h"
#include "disk/source/le.h"
#include "scan/single/scan_readers.h"

namespace {

constexpr uint32_t kTypeData = 0x80;
constexpr uint32_t kVolumeBitmapRecord = 6;

void Publish(ThreadStatus* status, VZ_Drive* source, TScanner* scanner, uint32_t total) {
    ClearScanAbort(source);
    scanner->ProgressTotal = total;
    scanner->ProgressPosition = 0;
    if (status == nullptr) return;
    status->AbortByte = &source->Cancel;
    status->ProgressTotal = &scanner->ProgressTotal;
    status->ProgressPosition = &scanner->ProgressPosition;
    status->StopRequested = 0;
    status->ProgressPublished = 1;
}

bool IsFat(int32_t code) { return code == FS_FAT12 || code == FS_FAT16 || code == FS_FAT32; }

// Entries the loaded FAT holds, by the boot sector's FAT size.
uint64_t FatCapacity(const VZ_Drive& d) {
    const uint64_t bytes =
        static_cast<uint64_t>(d.FatSectorsPerFat()) * static_cast<uint64_t>(d.BytesPerSector);
    if (d.FileSystem == FS_FAT32) return bytes / 4;
    if (d.FileSystem == FS_FAT16) return bytes / 2;
    return bytes * 2 / 3;
}

// Reads one cluster's sectors at a sector of the volume and hands them on.
// Returns 0 on a seek or read failure, -1 when the callback asks to stop, 1 to go on.
int ReadAndPass(VZ_Drive* d, uint64_t sector, uint8_t* buffer, TScanner* scanner,
                TScanBufferCallback callback, void* context) {
    const uint64_t bps = static_cast<uint64_t>(d->BytesPerSector);
    const uint64_t position = (d->StartSector + sector) * bps;
    if (!d->SeekToByte(position)) return 0;
    if (!d->ReadSectors(buffer, d->SectorsPerCluster, 0, false)) return 0;
    return callback(context, scanner, buffer, d->SectorsPerCluster, position) ? 1 : -1;
}

// The value of $DATA of the volume bitmap's record, or nothing.
std::vector<uint8_t> ReadVolumeBitmap(VZ_Drive* d) {
    const int32_t R = d->MftRecordSize;
    if (R < 256 || R > 65536 || d->BytesPerSector <= 0) return {};
    std::vector<uint8_t> record(static_cast<size_t>(R) + 2 * static_cast<size_t>(d->BytesPerSector),
                                0);
    NtRecordLocator where{kVolumeBitmapRecord, 0};
    if (!d->NtReadRecordAt(&where, record.data()) ||
        !NtRecordIsValid(record.data(), static_cast<size_t>(R)))
        return {};
    NtAttrSearch search;
    d->NtFindAttributes(record.data(), kTypeData, &search, nullptr);
    if (d->NtSelectAttribute(&search, kTypeData) == 0 || search.chosen == kNtChosenInList)
        return {};
    const int64_t size =
        d->NtAllocAndExtractAttribute(record.data(), kTypeData, &search, OA_GET_DATA_SIZE, nullptr);
    if (size <= 0) return {};
    // The extracted block holds the allocated bytes of a non-resident value;
    // a damaged header may claim more data than that.
    uint64_t bytes = static_cast<uint64_t>(size);
    const uint8_t* attr = search.chosen;
    if (attr[0x08] != 0) {
        if (search.chosenSize < 0x40) return {};
        bytes = std::min<uint64_t>(bytes, Le64(attr + 0x28));
    }
    const int64_t block =
        d->NtAllocAndExtractAttribute(record.data(), kTypeData, &search, 0, nullptr);
    if (block <= 0) return {};
    uint8_t* data = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(block));
    std::vector<uint8_t> bitmap(data, data + bytes);
    std::free(data);
    return bitmap;
}

}  // namespace

bool FatEnumFreeClusters(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                         TScanBufferCallback callback, void* context, const uint8_t* fat) {
    if (source == nullptr || scanner == nullptr || callback == nullptr) return false;
    if (!IsFat(source->FileSystem) || source->BytesPerSector <= 0 ||
        source->SectorsPerCluster <= 0) {
        ReportError(source,
                    g(31, "VZ_Drive::FatEnumFreeClusters => File system is not FAT !").c_str());
        return false;
    }
    if (fat == nullptr) {
        ReportError(
            source,
            g(32,
              "VZ_Drive::FatEnumFreeClusters => FAT is not loaded. File System is damaged? Please "
              "use RawScan mode.")
                .c_str());
        return false;
    }
    const uint64_t capacity = FatCapacity(*source);
    const uint64_t count = source->TotalClusters;
    uint64_t limit = capacity;
    if (count < capacity) {
        limit = count;
        StatusLogInfo(
            status, g(33,
                      "VZ_Drive::FatEnumFreeClusters => физически в разделе меньше кластеров, чем "
                      "указывает информация бутсектора")
                        .c_str());
    }
    // Cluster numbers past the data area name no cluster of this volume: on a
    // disk they would be sectors of the next partition.
    const uint64_t dataEnd = source->FatMaxCluster() + 1;
    limit = std::min(limit, dataEnd);
    const uint64_t extraEnd = std::max(limit, std::min(count, dataEnd));

    uint64_t free = extraEnd - limit;
    for (uint64_t c = 2; c < limit; ++c)
        if (source->FatGetEntry(fat, static_cast<uint32_t>(c)) == 0) ++free;
    Publish(status, source, scanner, static_cast<uint32_t>(free));

    std::vector<uint8_t> buffer(static_cast<size_t>(source->BytesPerSector) *
                                source->SectorsPerCluster);
    const uint64_t firstData = source->FatFirstDataSector();
    const uint64_t spc = static_cast<uint64_t>(source->SectorsPerCluster);
    bool going = true;
    for (uint64_t c = 2; going && c < extraEnd && !ScanAborted(source); ++c) {
        if (c < limit && source->FatGetEntry(fat, static_cast<uint32_t>(c)) != 0) continue;
        going = ReadAndPass(source, firstData + (c - 2) * spc, buffer.data(), scanner, callback,
                            context) > 0;
        if (going) ++scanner->ProgressPosition;
    }
    if (status) status->StopRequested = 1;
    return true;
}

bool NtEnumFreeClusters(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                        TScanBufferCallback callback, void* context) {
    if (source == nullptr || scanner == nullptr || callback == nullptr) return false;
    if (source->FileSystem != FS_NTFS || source->BytesPerSector <= 0 ||
        source->SectorsPerCluster <= 0) {
        ReportError(source,
                    g(29, "VZ_Drive::NtEnumFreeClusters => File system is not NTFS !").c_str());
        return false;
    }
    const std::vector<uint8_t> bitmap = ReadVolumeBitmap(source);
    if (bitmap.empty()) {
        ReportError(source,
                    g(30, "VZ_Drive::NtEnumFreeClusters => Cannot open bitmap data").c_str());
        return false;
    }
    // Bits past the volume's last cluster name no cluster: they are neither
    // counted nor read.
    const uint64_t clusters =
        std::min<uint64_t>(source->TotalClusters, static_cast<uint64_t>(bitmap.size()) * 8);
    uint64_t free = 0;
    for (uint64_t c = 0; c < clusters; ++c)
        if (((bitmap[c / 8] >> (c % 8)) & 1) == 0) ++free;
    Publish(status, source, scanner, static_cast<uint32_t>(free));

    std::vector<uint8_t> buffer(static_cast<size_t>(source->BytesPerSector) *
                                source->SectorsPerCluster);
    const uint64_t spc = static_cast<uint64_t>(source->SectorsPerCluster);
    for (uint64_t i = 0; i * 8 < clusters && !ScanAborted(source); ++i) {
        for (uint64_t j = 0; j < 8; ++j) {
            const uint64_t c = i * 8 + j;
            if (c >= clusters) break;
            if ((bitmap[i] >> j) & 1) continue;
            const int step =
                ReadAndPass(source, c * spc, buffer.data(), scanner, callback, context);
            if (step < 0) return true;
            if (step == 0) break;  // the rest of this byte is passed over
            ++scanner->ProgressPosition;
        }
    }
    return true;
}
