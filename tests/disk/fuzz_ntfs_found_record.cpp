// Fuzz target: what a record search makes of a record it found. The input is
// a small volume of 1 KiB clusters and records: cluster 0 (where a
// non-resident attribute list may lie), then the found record (its place is
// that of record 64, whose number it may give itself) and the records beside
// it that its attribute list may name as its extensions.
#include <cstdint>
#include <cstring>
#include <vector>

#include "disk/ntfs/nt_found_record.h"
#include "disk/ntfs/record.h"

namespace {

constexpr size_t kRecord = 1024;

class Volume : public NtFoundRecordVolume {
public:
    std::vector<uint8_t> bytes;
    bool ReadBytes(uint64_t at, uint8_t* out, size_t size) override {
        if (at > bytes.size() || size > bytes.size() - at) return false;
        std::memcpy(out, bytes.data() + at, size);
        return true;
    }
    uint32_t BytesPerCluster() const override { return 1024; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Volume volume;
    volume.bytes.assign(data, data + size);
    if (volume.bytes.size() < 4 * kRecord) volume.bytes.resize(4 * kRecord, 0);
    std::vector<uint8_t> record(volume.bytes.begin() + kRecord, volume.bytes.begin() + 2 * kRecord);
    if (!NtTakeFoundRecord(record.data(), kRecord)) return 0;
    NtFoundFile file;
    NtFoundRecordFile(record.data(), kRecord, kRecord, volume, kNtEngineNameSize, file);
    return 0;
}
