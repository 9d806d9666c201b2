// The benchmark driver run once per job on small images, so that it keeps
// building and working while the engines change: a whole disk of random data
// holding one small file of each benchmark format at a known sector (both
// engines), the fixture NTFS volume (listing, extraction by path and by
// record number) and the fixture FAT16 volume (a walk over all of it). Speed
// is the benchmark's business, never asserted here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Placement sectors are multiplied by this to get byte offsets, and a find's start is divided by
// it to get back to a sector. Sector 700 starts at byte 358400.
constexpr uint64_t kSector = 512;

// The status stays -1 when the driver cannot be started or does not exit normally. The lines hold
// standard output only, with newlines stripped.
struct DriverRun {
    int status = -1;
    std::vector<std::string> lines;  // standard output
};

// Runs the driver through popen, so the command goes through the shell. That is why callers quote
// paths with Quoted and can append redirections such as 2>/dev/null.
DriverRun Driver(const std::string& arguments) {
    DriverRun run;
    const char* driver = std::getenv("TROVEX_BENCH");
    if (!driver) {
        ADD_FAILURE() << "TROVEX_BENCH is not set";
        return run;
    }
    // A hung engine fails the test within minutes instead of holding up the run.
    FILE* pipe = popen((std::string("timeout 180 '") + driver + "' " + arguments).c_str(), "r");
    // With no pipe, the status stays -1, so every test that asserts status 0 fails.
    if (!pipe) return run;
    char line[4096];
    // A line longer than the buffer arrives in pieces, and each piece is stored as its own entry.
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        run.lines.push_back(text);
    }
    const int status = pclose(pipe);
    // pclose returns the wait status. A normal exit gives its code. A death by signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes make a path with spaces or shell characters reach the driver as one argument.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Each test gets its own fresh folder, so outputs from earlier runs cannot satisfy its checks.
std::string Scratch() {
    const char* root = std::getenv("TROVEX_TEST_TMP");
    return testsupport::FreshFolderForThisTest(root ? root : "/tmp/trovex-bench-smoke");
}

// --- Small well-formed files of the benchmark's formats ----------------------

void Put16(Bytes& b, uint32_t v) {
    // Low byte first: 0x0021 is stored as 0x21, 0x00.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    // Two little-endian halves, low half first, so 0x12345678 is stored as 78 56 34 12.
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Put32Be(Bytes& b, uint32_t v) {
    // High byte first, as PNG lengths and CRCs need it: 1 becomes 00 00 00 01.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}
// No terminator is written.
void PutText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

uint32_t Crc32(const uint8_t* data, size_t n) {
    // CRC-32 as PNG chunks and ZIP entries carry it, with the register started at all ones and
    // inverted at the end.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // XORed in only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The length counts only the data, but the CRC covers type plus data, so the two are joined first.
// An IEND chunk has length 0 and a CRC over its four type letters.
void PngChunk(Bytes& png, const std::string& type, const Bytes& data) {
    Put32Be(png, uint32_t(data.size()));
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Put32Be(png, Crc32(body.data(), body.size()));
}

// A 1x1 grey picture; its one row (filter byte and pixel) in a stored deflate block.
Bytes Png() {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    Put32Be(header, 1);
    Put32Be(header, 1);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT",
             {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01});
    // The empty IEND chunk still takes 12 bytes: its length, its type and its CRC.
    PngChunk(png, "IEND", {});
    return png;
}

Bytes Gif() {
    return {'G',  'I', 'F', '8', '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,    0xFF, 0xFF,
            0xFF, 0,   0,   0,   0x21, 0xF9, 4, 1, 0, 0,    0,    0, 0x2C, 0,    0,
            0,    0,   1,   0,   1,    0,    0, 2, 2, 0x44, 1,    0, 0x3B};
}

// The start of a JFIF picture and its end marker.
Bytes Jpeg() {
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    // The explicit length of 5 keeps the NUL after the four letters, which a plain string literal
    // would drop.
    PutText(jpeg, std::string("JFIF\0", 5));
    jpeg.insert(jpeg.end(), {1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xD9});
    return jpeg;
}

Bytes Pdf() {
    std::string text = "%PDF-1.4\n";
    // Each object's byte offset is taken before the object is written, so the xref entries point
    // at "N 0 obj".
    std::vector<size_t> offsets;
    for (const char* object :
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}) {
        offsets.push_back(text.size());
        // Object numbers come from the count after the push, so the three objects are numbered 1,
        // 2 and 3.
        text += std::to_string(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    }
    const size_t xref = text.size();
    // The table has four entries: the free entry 0 and the three objects.
    text += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // Each entry is 20 bytes (ten zero-padded digits, then "00000 n \n"), which fits in the
        // 24-byte buffer with its NUL. The first object follows the 9-byte "%PDF-1.4\n", so its
        // entry is 0000000009 00000 n.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        text += entry;
    }
    // /Size 4 matches the four xref entries, and startxref gives the offset taken just before
    // "xref".
    text += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return Bytes(text.begin(), text.end());
}

// One stored entry.
Bytes Zip() {
    const std::string name = "a.txt", data = "hello\n";
    const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    Bytes zip;
    // The fields that the local header and the central entry share. Both size fields equal the
    // data length because the entry is stored.
    auto common = [&](Bytes& b) {
        Put16(b, 0);     // flags
        Put16(b, 0);     // stored
        Put16(b, 0);     // time
        Put16(b, 0x21);  // 1980-01-01
        Put32(b, crc);
        Put32(b, uint32_t(data.size()));
        Put32(b, uint32_t(data.size()));
        Put16(b, uint16_t(name.size()));
        Put16(b, 0);  // extra field
    };
    PutText(zip, "PK\x03\x04");
    Put16(zip, 20);
    common(zip);
    PutText(zip, name);
    PutText(zip, data);
    // The directory starts after the 30-byte local header, the 5-byte name and the 6 data bytes,
    // at offset 41.
    const uint32_t central = uint32_t(zip.size());
    PutText(zip, "PK\x01\x02");
    // Version made by, then version needed to extract.
    Put16(zip, 20);
    Put16(zip, 20);
    common(zip);
    zip.insert(zip.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // comment, disk, attributes
    Put32(zip, 0);                                                // offset of the local header
    PutText(zip, name);
    // The central entry is 53 bytes: 4 + 2 + 2 + 24 shared + 12 + 4 + 5.
    const uint32_t centralSize = uint32_t(zip.size()) - central;
    PutText(zip, "PK\x05\x06");
    zip.insert(zip.end(), {0, 0, 0, 0, 1, 0, 1, 0});
    // The end record gives the directory's size (53) and offset (41), so a reader can find the one
    // entry from the end of the file.
    Put32(zip, centralSize);
    Put32(zip, central);
    Put16(zip, 0);
    return zip;
}

// One "find" line of the driver. The defaulted == lets the two engines' lists be compared element
// by element, in order.
struct Find {
    uint64_t start, size;
    std::string extension;
    bool operator==(const Find&) const = default;
};

std::vector<Find> FindsOf(const DriverRun& run) {
    std::vector<Find> finds;
    for (const std::string& line : run.lines) {
        char extension[64] = {};
        unsigned long long start = 0, size = 0;
        // The summary line "finds N" does not fit this pattern and is skipped. The extension is
        // cut at 63 characters.
        if (std::sscanf(line.c_str(), "find %llu %llu %63s", &start, &size, extension) == 3)
            finds.push_back({start, size, extension});
    }
    return finds;
}

TEST(BenchDriver, BothEnginesFindThePlacedFilesAndNothingInTheRandomData) {
    const std::string folder = Scratch();
    // 4096 sectors, 2 MiB. The fixed seed makes the random bytes the same on every run, so a false
    // find in them shows up every time.
    Bytes disk(4096 * kSector);
    std::mt19937 random(20240601);
    for (uint8_t& b : disk) b = uint8_t(random());
    const std::map<uint64_t, std::pair<std::string, Bytes>> placed = {{100, {"jpg", Jpeg()}},
                                                                      {700, {"png", Png()}},
                                                                      {1500, {"gif", Gif()}},
                                                                      {2300, {"pdf", Pdf()}},
                                                                      {3100, {"zip", Zip()}}};
    for (const auto& [sector, file] : placed)
        std::memcpy(&disk[sector * kSector], file.second.data(), file.second.size());
    const std::string image = folder + "/disk.img";
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));

    // Index 0 holds the st engine's finds, index 1 the mt engine's.
    std::vector<Find> byEngine[2];
    for (int i = 0; i < 2; ++i) {
        const DriverRun run =
            Driver("scan " + Quoted(image) + (i ? " --engine mt" : " --engine st") +
                   " --formats jpg,png,gif,pdf,zip");
        ASSERT_EQ(run.status, 0);
        byEngine[i] = FindsOf(run);
        ASSERT_FALSE(run.lines.empty());
        // The last line must count exactly the find lines parsed above.
        EXPECT_EQ(run.lines.back(), "finds " + std::to_string(byEngine[i].size()));
    }
    EXPECT_EQ(byEngine[0], byEngine[1]);
    std::map<uint64_t, std::string> found;
    // A start inside a sector is cut down to that sector.
    for (const Find& f : byEngine[1]) found[f.start / kSector] = f.extension;
    // The picture is only the start of one, so a stricter check-up may pass it by.
    for (const auto& [sector, file] : placed) {
        if (file.first != "jpg") {
            // A missing find reads as "" through operator[], which both fails here and adds only a
            // placed sector to found.
            EXPECT_EQ(found[sector], file.first) << "sector " << sector;
        }
    }
    // Any find at a sector where nothing was placed is a false find in the random data.
    for (const auto& [sector, extension] : found)
        EXPECT_TRUE(placed.count(sector)) << "a find at sector " << sector;
}

TEST(BenchDriver, ListsEveryFolderOfTheVolume) {
    const DriverRun run = Driver("list " + Quoted(fixtures::PathOf("ntfs512.img")) + " --paths");
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    unsigned long long rows = 0, files = 0, folders = 0;
    ASSERT_EQ(std::sscanf(run.lines.back().c_str(), "rows %llu files %llu folders %llu", &rows,
                          &files, &folders),
              3);
    // Every line but the summary is a row, so with --paths each row is one path.
    EXPECT_EQ(rows, run.lines.size() - 1);
    EXPECT_GE(files, 3000u);  // many/ alone holds 3000
    EXPECT_GE(folders, 6u);
    // These paths are spot checks across the volume: both ends of many/, a deep folder, and
    // packed/.
    for (const char* path :
         {"many/f0001.txt", "many/f3000.txt", "docs/level2/level3/deep.txt", "packed/numbers.txt"})
        EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), path), run.lines.end()) << path;
}

TEST(BenchDriver, ExtractsAFileByPathAndByRecordNumber) {
    const std::string folder = Scratch();
    const auto entry = fixtures::Find(fixtures::Manifest("ntfs512"), "packed/numbers.txt");
    ASSERT_TRUE(entry && entry->Content());
    const std::string image = Quoted(fixtures::PathOf("ntfs512.img"));
    // The record number is the inode text before the first '-'. An inode of "35-128-1", for
    // example, gives 35.
    const std::string record = entry->inode.substr(0, entry->inode.find('-'));
    using Way = std::pair<std::string, std::string>;  // arguments, the file made
    for (const auto& [how, name] : {Way{"--path packed/numbers.txt", "numbers.txt"},
                                    Way{"--record " + record, "record-" + record}}) {
        const DriverRun run = Driver("extract " + image + " " + how + " --out " + Quoted(folder));
        ASSERT_EQ(run.status, 0) << how;
        const std::string written = folder + "/" + name;
        // The output must be exactly one line naming the written file and its manifest size.
        EXPECT_EQ(run.lines,
                  std::vector<std::string>{"wrote " + written + " " + std::to_string(entry->size)});
        EXPECT_EQ(testsupport::TryReadBytes(written), entry->Content()) << how;
    }
}

TEST(BenchDriver, WalksAWholeVolumeIntoTheTarget) {
    const std::string folder = Scratch() + "/out";
    const DriverRun run =
        Driver("walk " + Quoted(fixtures::PathOf("fat16.img")) + " --out " + Quoted(folder));
    ASSERT_EQ(run.status, 0);
    // The walk's only output is its summary line.
    ASSERT_EQ(run.lines.size(), 1u);
    unsigned long long files = 0, bytes = 0, notWhole = 0, failed = 0;
    ASSERT_EQ(std::sscanf(run.lines[0].c_str(), "files %llu bytes %llu notwhole %llu failed %llu",
                          &files, &bytes, &notWhole, &failed),
              4);
    EXPECT_EQ(notWhole, 0u);
    EXPECT_EQ(failed, 0u);
    unsigned long long live = 0, liveBytes = 0;
    for (const auto& e : fixtures::Manifest("fat16")) {
        // An empty file has no cluster, and the listing leaves it out.
        if (e.deleted || !e.IsFile() || e.size == 0 || !e.Content()) continue;
        ++live;
        liveBytes += e.size;
        EXPECT_EQ(testsupport::TryReadBytes(folder + "/" + e.path), e.Content()) << e.path;
    }
    EXPECT_GT(live, 10u);
    EXPECT_GT(files, live) << "the deleted files are recovered too";
    // Recovered deleted files add bytes to the total, so the sum of live sizes alone must be
    // exceeded.
    EXPECT_GT(bytes, liveBytes);
}

TEST(BenchDriver, LooksUpEveryTextAsOftenAsAsked) {
    // RunLookups looks up every built-in text once per round, so two rounds give an even count.
    const DriverRun run = Driver("lookups --rounds 2 --timing");
    ASSERT_EQ(run.status, 0);
    // The count line, then the reading and lookup timings, and nothing else.
    ASSERT_EQ(run.lines.size(), 3u);
    unsigned long long lookups = 0;
    double reading = 0, lookup = 0;
    ASSERT_EQ(std::sscanf(run.lines[0].c_str(), "lookups %llu", &lookups), 1);
    EXPECT_GT(lookups, 0u);
    EXPECT_EQ(lookups % 2, 0u);
    EXPECT_EQ(std::sscanf(run.lines[1].c_str(), "reading %lf", &reading), 1);
    EXPECT_EQ(std::sscanf(run.lines[2].c_str(), "lookup %lf", &lookup), 1);
}

TEST(BenchDriver, AFailedJobEndsWithAFailureStatus) {
    const std::string folder = Scratch();
    const std::string ntfs = Quoted(fixtures::PathOf("ntfs512.img"));
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"extract " + ntfs + " --path no/such.txt --out " + Quoted(folder), 1},
        {"list " + Quoted(fixtures::PathOf("fat16.img")), 1},
        {"scan " + ntfs + " --engine st --formats nosuchformat", 1},
        {"scan " + ntfs + " --engine xx --formats jpg", 2},
        {"extract " + ntfs + " --out " + Quoted(folder), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Driver(c.arguments + " 2>/dev/null").status, c.status) << c.arguments;
}

}  // namespace
