// Random data with the signature of every format of the default database
// planted at thousands of sector starts: a scan of a large disk meets short
// signatures by the thousand, and every such hit must be refused by the
// format's check-up, in both scan engines. The real files are the sample
// test's (default_db_sample_scan_test); one crafted bitmap here proves that the scans
// look at all.
#include <random>

#include "tests/support/format_headers.h"
#include "tests/support/scan/default_db_scan.h"

namespace {

using namespace defaultdbtest;

constexpr size_t kDiskBytes = size_t{24} << 20;
constexpr uint32_t kSeed = 0x5EEDF00D;
constexpr uint64_t kBitmapSector = 4001;
constexpr uint32_t kBitmapSize = 70;

class RandomData : public EngineTest {
protected:
    // The disk: random bytes, each sector but the first starting with the
    // signature of a format drawn at random (at the format's offset). Returns
    // how often each format was planted.
    std::vector<uint32_t> MakeDisk(Bytes& disk) {
        auto formats = std::make_unique<TFormatStore>();
        LoadDefault(*formats);
        std::vector<uint32_t> planted(formats->Count, 0);
        if (HasFatalFailure()) return planted;
        std::mt19937_64 random(kSeed);
        disk.resize(kDiskBytes);
        for (size_t i = 0; i < disk.size(); i += 8) {
            const uint64_t v = random();
            std::memcpy(disk.data() + i, &v, 8);
        }
        // No boot sector: the multithreaded reader then reads the whole disk.
        std::memset(disk.data(), 0, kSector);
        for (uint64_t s = 1; s < disk.size() / kSector; ++s) {
            const uint32_t k = static_cast<uint32_t>(random() % formats->Count);
            const FormatRecord& r = formats->Records[k];
            const FormatBytes sig = formats->Bytes(r.Signature);
            std::memcpy(disk.data() + s * kSector + r.Offset, sig.Data, sig.Size);
            ++planted[k];
        }
        const Bytes bitmap = formatheaders::Bmp(kBitmapSize, 40, 0, 1, 54);
        std::memcpy(disk.data() + kBitmapSector * kSector, bitmap.data(), bitmap.size());
        return planted;
    }
};

TEST_F(RandomData, EveryPlantedSignatureIsRefused) {
    Bytes disk;
    const std::vector<uint32_t> planted = MakeDisk(disk);
    ASSERT_FALSE(HasFatalFailure());
    for (uint32_t n : planted) EXPECT_GT(n, 2000u);

    const std::vector<Find> expected = {{".bmp", kBitmapSector * kSector, kBitmapSize}};
    ExpectFinds(ScanSingleThreaded(disk), expected, "single-threaded scan");
    ExpectFinds(ScanMultithreaded(disk), expected, "multithreaded scan");
}

}  // namespace
