// Sample files made on this machine (tests/fixtures/samples) placed at sector
// starts inside random data: both scan engines find every file at its start,
// size those whose format records its size to the byte, give the others
// their format's maximum size cut where the disk ends, and find nothing in
// the random data.
#include <algorithm>
#include <random>

#include "tests/support/files.h"
#include "tests/support/scan/default_db_scan.h"

namespace {

using namespace defaultdbtest;

struct Sample {
    const char* file;
    const char* extension;
    bool sized;  // the format records the file's size
};

const Sample kSamples[] = {
    {"gradient.png", ".png", false},  {"palette.png", ".png", false},
    {"plasma.jpg", ".jpg", false},    {"grey.jpg", ".jpg", false},
    {"comment.jpg", ".jpg", false},   {"cmyk.jpg", ".jpg", false},
    {"grey256.gif", ".gif", false},   {"circle.gif", ".gif", false},
    {"core.bmp", ".bmp", true},       {"win3.bmp", ".bmp", true},
    {"newest.bmp", ".bmp", true},     {"deflated.zip", ".zip", false},
    {"stored.zip", ".zip", false},    {"lzma.7z", ".7z", true},
    {"stored.7z", ".7z", true},       {"hello", ".elf", true},
    {"hello-stripped", ".elf", true}, {"hello.o", ".elf", true},
    {"prog64.exe", ".exe", true},     {"prog32.exe", ".exe", true},
    {"page.pdf", ".pdf", false},      {"letter.rtf", ".rtf", false},
};

class Samples : public EngineTest {
protected:
    // The disk and the finds it must give: random bytes with the samples at
    // sector starts a random number of sectors apart, the first in the last
    // sector of a read buffer.
    void MakeDisk(Bytes& disk, std::vector<Find>& expected) {
        const char* dir = std::getenv("TROVEX_SAMPLES");
        ASSERT_NE(dir, nullptr) << "TROVEX_SAMPLES is not set";
        auto formats = std::make_unique<TFormatStore>();
        LoadDefault(*formats);
        ASSERT_FALSE(HasFatalFailure());
        std::mt19937_64 random(20240917);
        uint64_t sector = kBufferSectors - 1;
        std::vector<std::pair<uint64_t, Bytes>> placed;
        for (const Sample& s : kSamples) {
            const auto bytes = testsupport::TryReadBytes(std::string(dir) + "/" + s.file);
            ASSERT_TRUE(bytes && !bytes->empty()) << s.file << " was not made";
            const uint64_t start = sector * kSector;
            expected.push_back(
                {s.extension, start, s.sized ? bytes->size() : MaxSizeOf(*formats, s.extension)});
            placed.emplace_back(start, *bytes);
            sector += (bytes->size() + kSector - 1) / kSector + 1 + random() % 24;
        }
        disk.resize((sector + kBufferSectors) / kBufferSectors * kBufferBytes);
        // The maximum sizes reach far past this small disk.
        for (Find& f : expected) f.size = std::min<uint64_t>(f.size, disk.size() - f.start);
        for (size_t i = 0; i < disk.size(); i += 8) {
            const uint64_t v = random();
            std::memcpy(disk.data() + i, &v, 8);
        }
        std::memset(disk.data(), 0, kSector);  // no boot sector
        for (const auto& [start, bytes] : placed)
            std::memcpy(disk.data() + start, bytes.data(), bytes.size());
        std::sort(expected.begin(), expected.end());
    }

    static uint64_t MaxSizeOf(const TFormatStore& formats, const char* extension) {
        for (uint32_t i = 0; i < formats.Count; ++i) {
            const FormatRecord& r = formats.Records[i];
            if (std::strcmp(formats.Text(r.Extension), extension) == 0)
                return static_cast<uint32_t>(r.MaxSize);
        }
        ADD_FAILURE() << "no format with the extension " << extension;
        return 0;
    }
};

TEST_F(Samples, EachIsFoundAtItsStartAndSized) {
    Bytes disk;
    std::vector<Find> expected;
    MakeDisk(disk, expected);
    ASSERT_FALSE(HasFatalFailure());
    ExpectFinds(ScanSingleThreaded(disk), expected, "single-threaded scan");
    ExpectFinds(ScanMultithreaded(disk), expected, "multithreaded scan");
}

}  // namespace
