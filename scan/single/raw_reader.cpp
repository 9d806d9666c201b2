// The raw reader: every sector of a source, sequentially, with one seek.
#include <cstdlib>
#include <memory>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/source/disk_text.h"
#include "scan/single/scan_readers.h"

namespace {

void Publish(ThreadStatus* status, VZ_Drive* source, TScanner* scanner) {
    status->AbortByte = &source->Cancel;
    status->ProgressTotal = &scanner->ProgressTotal;
    status->ProgressPosition = &scanner->ProgressPosition;
    status->StopRequested = 0;
    status->ProgressPublished = 1;
}

}  // namespace

bool RawScanDisk(VZ_Drive* source, ThreadStatus* status, TScanner* scanner,
                 TScanBufferCallback callback, void* context, int32_t sectorsPerBuffer,
                 int32_t firstBufferIndex) {
    if (source == nullptr || scanner == nullptr || callback == nullptr) return false;
    ClearScanAbort(source);
    const uint64_t bps =
        source->BytesPerSector > 0 ? static_cast<uint64_t>(source->BytesPerSector) : 512;
    // The settings are the user's: a buffer of no sectors would never advance,
    // and a huge one would take the machine's memory.
    uint64_t perBuffer = sectorsPerBuffer > 0 ? static_cast<uint64_t>(sectorsPerBuffer) : 16;
    if (perBuffer * bps > kRawScanMaxBufferBytes) perBuffer = kRawScanMaxBufferBytes / bps;
    const uint64_t first = firstBufferIndex > 0 ? static_cast<uint64_t>(firstBufferIndex) : 0;

    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(perBuffer * bps))), &std::free);
    if (!buffer) {
        ReportError(source,
                    g(19, "RawScanDisk: Cannot allocate memory for raw scan buffer").c_str());
        return false;
    }
    const uint64_t total = source->TotalSectors;
    const uint64_t whole = total / perBuffer;
    const uint64_t rest = total - whole * perBuffer;
    const uint64_t buffers = whole + 1;
    if (status == nullptr) {
        ReportError(source, "RawScanDisk: UI=0");
        return false;
    }
    source->RawScanIndex = static_cast<uint32_t>(first);
    scanner->ProgressTotal = static_cast<uint32_t>(buffers);
    scanner->ProgressPosition = source->RawScanIndex;
    Publish(status, source, scanner);

    for (uint64_t index = first; index < buffers && !ScanAborted(source); ++index) {
        const uint64_t n = index == buffers - 1 ? rest : perBuffer;
        const uint64_t position = (index * perBuffer + source->StartSector) * bps;
        // Every buffer is sought afresh: a callback may read the device
        // elsewhere (the record search reads each record it finds). A failed
        // seek is reported by the source with the system's text.
        if (!source->SeekToByte(position)) return false;
        if (!source->ReadSectors(buffer.get(), static_cast<int>(n), 0, false)) return false;
        if (!callback(context, scanner, buffer.get(), static_cast<int32_t>(n), position)) break;
        source->RawScanIndex = static_cast<uint32_t>(index + 1);
        scanner->ProgressPosition = source->RawScanIndex;
    }
    return true;
}
