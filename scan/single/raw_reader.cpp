// The raw reader: every sector of a source, in order, in buffers of a fixed
// number of sectors.
#include <algorithm>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "scan/single/run_reader.h"
#include "scan/single/scan_readers.h"
#include "scan/single/scan_settings.h"

bool RawScanDisk(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                 TScanBufferCallback callback, void* context, const SettingNumber& sectorsPerBuffer,
                 const SettingNumber& firstBufferIndex, bool skipBadSectors) {
    if (source == nullptr || scanner == nullptr || callback == nullptr) return false;
    scanner->End = {TScanner::ReadEnd::NotRead, 0, 0};
    source->Cancel.Clear();
    const uint64_t bps =
        source->BytesPerSector > 0 ? static_cast<uint64_t>(source->BytesPerSector) : 512;
    // The settings are the user's: a buffer of no sectors would never advance,
    // a huge one would take the machine's memory, and a start past the last
    // buffer would read nothing. Their rules say what is used instead.
    const ScanSetting size = CheckBufferSizeSectors(sectorsPerBuffer, static_cast<uint32_t>(bps));
    const auto perBuffer = static_cast<uint64_t>(size.Value);
    const uint64_t total = source->TotalSectors;
    // The last buffer holds the rest, no sectors when the source is whole buffers.
    const uint64_t buffers = total / perBuffer + 1;
    const ScanSetting start = CheckBufferIndex(firstBufferIndex, buffers - 1);

    TRunReader reader(source, scanner, status, perBuffer * bps, skipBadSectors);
    if (!reader.Ready()) {
        ReportError(source,
                    g(19, "RawScanDisk: Cannot allocate memory for raw scan buffer").c_str());
        return false;
    }
    if (status == nullptr) {
        ReportError(source, "RawScanDisk: UI=0");
        return false;
    }
    for (const ScanSetting* setting : {&size, &start})
        if (!setting->Note.empty()) StatusLogWarning(status, setting->Note.c_str());
    // A share of the source is taken of the clusters the multithreaded scan
    // reads it in, so that both engines start at the same sector.
    const uint64_t clusterSectors =
        ShareClusterSectors(source->SectorsPerCluster, static_cast<int32_t>(bps));
    const uint64_t clusters = total / clusterSectors + (total % clusterSectors != 0 ? 1 : 0);
    if (!scanner->BeginAt(total, clusters,
                          [clusterSectors](uint64_t index) { return index * clusterSectors; }))
        return false;
    // Read from the start sector itself, or from the first buffer's, when
    // that lies later; the buffers follow on from there.
    const uint64_t firstSector = std::min(
        total, std::max(static_cast<uint64_t>(start.Value) * perBuffer, scanner->FirstSector));
    uint64_t index = firstSector / perBuffer;
    source->RawScanIndex = static_cast<uint32_t>(index);
    scanner->ProgressTotal = static_cast<uint32_t>(buffers);
    scanner->ProgressPosition = source->RawScanIndex;
    PublishProgress(status, &source->Cancel, &scanner->ProgressTotal, &scanner->ProgressPosition);
    scanner->End = {};

    const auto deliver = [&](uint8_t* buffer, uint64_t bytes, uint64_t position) {
        if (!callback(context, scanner, buffer, static_cast<int32_t>(bytes / bps), position))
            return false;
        ++index;
        source->RawScanIndex = static_cast<uint32_t>(index);
        scanner->ProgressPosition = source->RawScanIndex;
        return true;
    };
    if (firstSector < total && !reader.Read((source->StartSector + firstSector) * bps,
                                            (total - firstSector) * bps, deliver))
        return scanner->End.Why != TScanner::ReadEnd::Unreadable;
    // Sectors that fill whole buffers end with a buffer of no sectors.
    uint8_t none = 0;
    if ((total - firstSector) % perBuffer == 0 && !source->Cancel)
        callback(context, scanner, &none, 0, (source->StartSector + total) * bps);
    return true;
}
