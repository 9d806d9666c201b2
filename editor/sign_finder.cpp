/*
 * Holds one zone buffer per sample and a run buffer: Init allocates them, the caller fills each
 * zone and Sizes, then FindSignatures or FindShaders scans the zones at equal offsets and reports
 * each hit to a plain callback. RunLength and InRun carry the state of the run being built while
 * FindSignatures walks the offsets, and both are reset by Release and at the start of each scan.
 * The destructor releases the buffers before closing the file.
 */
#include "editor/sign_finder.h"

#include "layout/le.h"
#include "platform/win32/win32.h"

namespace TAVRO::FindInFiles {

TSignFinder::TSignFinder() {
    // Samples are only ever read.
    File.AccessMode = GENERIC_READ;
    File.ShareMode = FILE_SHARE_READ;
    File.FileFlagsAttributes = FILE_ATTRIBUTE_NORMAL;
}

TSignFinder::~TSignFinder() {
    Release();
    File.Close();
}

bool TSignFinder::Init(uint32_t fileCount, uint32_t zoneSize) {
    Release();
    FileCount = fileCount;
    ZoneSize = zoneSize;
    // One spare element, as the buffer array has always had.
    Files = std::make_unique<THeap[]>(static_cast<size_t>(fileCount) + 1);
    for (uint32_t k = 0; k < fileCount; ++k) {
        // Release checks each element's MemoryState.Flag, so on a failed allocation it frees only
        // the buffers that were obtained.
        if (!Files[k].Alloc(zoneSize)) {
            Release();
            return false;
        }
    }
    if (!RunBuffer.Alloc(zoneSize)) {
        Release();
        return false;
    }
    return true;
}

void TSignFinder::Release() {
    if (Files) {
        for (uint32_t k = 0; k < FileCount; ++k)
            if (Files[k].MemoryState.Flag) Files[k].Free();
        Files.reset();
    }
    if (RunBuffer.MemoryState.Flag) RunBuffer.Free();
    RunLength = 0;
    InRun = 0;
}

uint8_t* TSignFinder::Zone(uint32_t k) { return static_cast<uint8_t*>(Files[k].lpMemory); }

uint32_t TSignFinder::ValueAt(uint32_t k, uint32_t offset) {
    return layout::Le32(Zone(k) + offset);
}

void TSignFinder::FindSignatures(SignatureCallback callback) {
    InRun = 0;
    RunLength = 0;
    if (!Files || FileCount == 0 || ZoneSize < 2) return;
    uint8_t* run = static_cast<uint8_t*>(RunBuffer.lpMemory);
    // While a run is open, RunLength is the index of its last byte, not its length: equal bytes at
    // 3, 4 and 5 leave it at 2, and the first difference at 6 raises it to 3 and reports a start
    // of 6 - 3 = 3.
    for (uint32_t p = 0; p + 1 < ZoneSize; ++p) {
        const uint8_t b = Zone(0)[p];
        AllEqual = 1;
        for (uint32_t k = 1; k < FileCount; ++k)
            if (Zone(k)[p] != b) AllEqual = 0;
        if (AllEqual) {
            if (!InRun) {
                RunLength = 0;
                InRun = 1;
            } else {
                ++RunLength;
            }
            run[RunLength] = b;
        } else if (InRun) {
            ++RunLength;
            InRun = 0;
            callback(run, RunLength, p - RunLength);
        }
    }
    // The last offset examined is ZoneSize - 2, so a run still open at the end began at (ZoneSize
    // - 1) - RunLength once RunLength has been made a count.
    if (InRun) {
        ++RunLength;
        InRun = 0;
        callback(run, RunLength, (ZoneSize - 1) - RunLength);
    }
}

void TSignFinder::FindShaders(ShaderCallback callback, uint32_t delta, bool hard) {
    if (!Files || FileCount == 0) return;
    const uint32_t s0 = Sizes[0];
    // Offsets stop five bytes before the end of the zone, one short of the
    // last place a 32-bit field would fit.
    for (uint32_t o = 0; o + 5 < ZoneSize; ++o) {
        const uint32_t w0 = ValueAt(0, o);
        // An offset qualifies only if the first sample's value lies within delta of its size: s0 =
        // 1000 and w0 = 992 with delta 16 pass and give d = 8, which is reported as a signed
        // int32. In hard mode every other sample must then satisfy sk == vk + 8 exactly.
        if (!(w0 + delta >= s0 && w0 - delta <= s0)) continue;
        const uint32_t d = s0 - w0;
        uint32_t matches = 1;
        for (uint32_t k = 1; k < FileCount; ++k) {
            const uint32_t vk = ValueAt(k, o);
            const uint32_t sk = Sizes[k];
            const bool match = hard ? sk == vk + d : (vk + delta >= sk && vk - delta <= sk);
            if (match) ++matches;
        }
        if (matches == FileCount) callback(0, static_cast<int32_t>(d), o);
    }
}

}  // namespace TAVRO::FindInFiles
