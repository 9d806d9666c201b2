// The finder behind the signature dialog: it holds the first bytes (the
// active zone) of every sample file and looks for byte runs that all samples
// share at the same offsets, or for a 32-bit field whose value, plus a small
// constant, is each sample's size.
#pragma once

#include <cstdint>
#include <memory>

#include "core/tavro/files/tfile.h"
#include "core/tavro/memory/theap.h"

namespace TAVRO::FindInFiles {

using TAVRO::System::Files::TFile;
using TAVRO::System::Memory::THeap;

// The finder keeps the sizes of this many samples.
inline constexpr uint32_t kMaxSampleFiles = 1000;
// A larger active zone over all samples is refused before anything is
// allocated: the buffers hold FileCount x ZoneSize bytes.
inline constexpr uint64_t kMaxZoneBytesTotal = 256u << 20;

// One common run: its bytes, its length and its first offset.
using SignatureCallback = bool (*)(const uint8_t* bytes, uint32_t length, uint32_t start);
// One size field: D is what the field's value lacks of the file size.
using ShaderCallback = bool (*)(uint32_t ignored, int32_t d, uint32_t offset);

class TSignFinder {
public:
    TSignFinder();
    ~TSignFinder();
    TSignFinder(const TSignFinder&) = delete;
    TSignFinder& operator=(const TSignFinder&) = delete;

    // FileCount buffers of ZoneSize bytes and the run buffer. False when a
    // buffer cannot be had (the heap object has reported it); whatever was
    // allocated is released again.
    bool Init(uint32_t fileCount, uint32_t zoneSize);
    void Release();

    // Calls back once per maximal run of offsets at which every sample holds
    // the same byte, in the order of the runs' offsets. The last byte of the
    // zone is never examined.
    void FindSignatures(SignatureCallback callback);
    // Calls back once per offset whose 32-bit little-endian value fits every
    // sample's size: within Delta (tolerant), or, with Hard, exactly with the
    // constant the first sample gives.
    void FindShaders(ShaderCallback callback, uint32_t delta, bool hard);

    // The bytes of sample k (ZoneSize of them).
    uint8_t* Zone(uint32_t k);

    std::unique_ptr<THeap[]> Files;
    uint32_t Sizes[kMaxSampleFiles] = {};
    TFile File;
    uint32_t FileCount = 0;
    uint32_t ZoneSize = 0;
    uint32_t RunLength = 0;
    uint8_t InRun = 0;
    uint8_t AllEqual = 0;
    THeap RunBuffer;

private:
    uint32_t ValueAt(uint32_t k, uint32_t offset);
};

}  // namespace TAVRO::FindInFiles
