// The scripts of the default format database on headers written byte by byte
// after the formats' published layouts: what each check-up confirms and
// refuses, the size each size script gives, and that a passing check-up
// never lets a size script give 0, a negative or a wrapped size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "scan/dshader/shader_evaluator.h"
#include "scan/formatdb/format_db.h"
#include "tests/support/format_headers.h"

namespace {

using namespace formatheaders;

// Loads the default format database before each test and judges crafted byte buffers the way the
// scans treat a signature hit: the check-up script first, then the size script only when the
// check-up passes. The header builders come from the formatheaders namespace. Judge is the single
// path through the evaluator. The tests feed it a table of cases, copies of valid headers with one
// byte flipped, signatures dropped into sectors of 0x00 or 0xFF, and headers whose size fields are
// drawn around signed 32-bit boundaries. store_ is filled in SetUp and only read afterwards.
class CraftedHeaders : public ::testing::Test {
protected:
    // A fatal failure here ends the test before its body runs, so no test reads a store that did
    // not load.
    void SetUp() override {
        const char* bin = std::getenv("TROVEX_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "TROVEX_BIN_DIR is not set";
        ASSERT_TRUE(TAVRO::System::Memory::vinit());
        store_ = std::make_unique<TFormatStore>();
        std::string why;
        // The loader's reason is appended to the failure message, next to the folder it read from.
        ASSERT_EQ(LoadFormatDatabase(bin, *store_, &why), FormatDbStatus::Loaded)
            << bin << ": " << why;
    }

    // A linear search by name. An unknown name records a non-fatal failure and returns the first
    // record so the caller still has a reference; the expectations that follow then judge that
    // wrong format and fail as well.
    const FormatRecord& Format(const std::string& name) const {
        for (uint32_t i = 0; i < store_->Count; ++i)
            if (name == store_->Text(store_->Records[i].Name)) return store_->Records[i];
        ADD_FAILURE() << "no format named " << name;
        return store_->Records[0];
    }

    // The defaults, not passing and size 0, are exactly what Judge returns for a refused hit.
    struct Verdict {
        bool passes = false;
        int32_t size = 0;
    };
    // What the scans do with a hit at the start of `data`: the check-up, and
    // when it passes, the size script. A read past the data refuses the hit,
    // as in the scans; no other error may arise, and a size script that runs
    // reads nothing the check-up did not vouch for.
    Verdict Judge(const FormatRecord& r, const Bytes& data) {
        Verdict v;
        ShaderEvaluator ev;
        // The evaluator sees exactly data.size() bytes, so a script that reads beyond them sets
        // ReadOutside instead of touching other memory.
        ev.SetData(data.data(), data.size(), 0);
        ev.Mode = kShaderModeCheckUp;
        ShaderValue check = MakeShaderValue();
        ev.Evaluate(store_->Text(r.CheckUps), check);
        // Checked before the error count: a read past the data is a refusal, not a script fault,
        // so v goes back with passes still false and no error is expected.
        if (ev.ReadOutside) return v;
        EXPECT_EQ(ev.ErrorCount, 0) << "check-up error " << ev.FirstError;
        EXPECT_EQ(check.Kind, kShaderBoolean);
        // A result of the wrong kind has already been reported by the expectation above; it also
        // counts as a refusal, so a mistyped check-up can never pass.
        v.passes = check.Kind == kShaderBoolean && check.Value != 0;
        // Formats without a size script stop here with size 0, and CheckUpsAndSizes then skips the
        // size comparison for them.
        if (!v.passes || r.SizeFromFile.IsEmpty()) return v;
        // The same evaluator is reused with its mode switched, so the size script runs over the
        // data given to SetData above.
        ev.Mode = kShaderModeSize;
        ShaderValue size = MakeShaderValue();
        ev.Evaluate(store_->Text(r.SizeFromFile), size);
        EXPECT_EQ(ev.ErrorCount, 0) << "size script error " << ev.FirstError;
        // The check-up did not read outside, or Judge would have returned, so a true flag here
        // means the size script read bytes the check-up never covered.
        EXPECT_FALSE(ev.ReadOutside);
        EXPECT_EQ(size.Kind, kShaderNumber);
        v.size = size.Value;
        return v;
    }

    std::unique_ptr<TFormatStore> store_;
};

// size is compared only when passes is true and the format has a size script; otherwise it is
// ignored and left at 0.
struct Case {
    const char* format;
    const char* what;
    Bytes data;
    bool passes;
    int32_t size;  // for formats with a size script, when it passes
};

TEST_F(CraftedHeaders, CheckUpsAndSizes) {
    // The expected sizes follow from the header fields. 7-Zip version 0.4 gives 1000 + 100 + 32 =
    // 1132. WAV and AVI give the RIFF size plus 8, so 123456 becomes 123464. ELF gives the
    // section-table offset plus count times entry size, so 0x3000 + 30 * 64, and 20971520 (20 MiB)
    // when the offset is 0. For the PE case "stored earlier", the last section ends at 0x600 +
    // 0x100 = 0x700, and the section before it ends at 0x1000 + 0x400 = 0x1400, which is the
    // larger value.
    const Case cases[] = {
        {"BMP image", "Windows 3 header", Bmp(0x1036, 40), true, 0x1036},
        {"BMP image", "core header", Bmp(1254, 12), true, 1254},
        {"BMP image", "version 5 header", Bmp(5000, 124), true, 5000},
        {"BMP image", "reserved bytes set", Bmp(5000, 40, 0x01020304), false, 0},
        {"BMP image", "header size of no version", Bmp(5000, 77), false, 0},
        {"BMP image", "no size", Bmp(0, 40), false, 0},
        {"BMP image", "negative as a signed size", Bmp(0x80000000u, 40), false, 0},
        {"BMP image", "no colour plane", Bmp(5000, 40, 0, 0), false, 0},
        {"BMP image", "pixels past the end", Bmp(5000, 40, 0, 1, 6000), false, 0},
        {"BMP image", "pixels inside the header", Bmp(5000, 40, 0, 1, 30), false, 0},

        {"GIF image", "89a with a colour table, then an extension", Gif('9', 0xF1, 0x21), true, 0},
        {"GIF image", "87a without a table, then an image", Gif('7', 0x00, 0x2C), true, 0},
        {"GIF image", "the largest table, past the first sector", Gif('9', 0xF7, 0x00), true, 0},
        {"GIF image", "no block after the table", Gif('9', 0xF1, 0x00), false, 0},
        {"GIF image", "version 88a", Gif('8', 0x00, 0x2C), false, 0},
        {"GIF image", "trailer right after the screen", Gif('9', 0x00, 0x3B), false, 0},

        {"RTF document", "control words",
         TextSector("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}}"), true, 0},
        {"RTF document", "a line end", TextSector("{\\rtf1\r\n{\\fonttbl {\\f0 Courier New;}}}"),
         true, 0},
        {"RTF document", "a letter after the version",
         TextSector("{\\rtf1x\\ansi\\deff0 {\\fonttbl {\\f0 A;}}"), false, 0},
        {"RTF document", "8-bit bytes in the header",
         TextSector("{\\rtf1\\ansi\\deff0 {\\f\xE9ntbl {\\f0 A;}}"), false, 0},

        {"Office document (OLE)", "version 3", Ole(3, 9), true, 0},
        {"Office document (OLE)", "version 4", Ole(4, 12), true, 0},
        {"Office document (OLE)", "version 3 with 4 KiB sectors", Ole(3, 12), false, 0},
        {"Office document (OLE)", "version 4 with 512-byte sectors", Ole(4, 9), false, 0},
        {"Office document (OLE)", "big-endian mark", Ole(3, 9, 0xFEFF), false, 0},
        {"Office document (OLE)", "no mini-stream cut-off", Ole(3, 9, 0xFFFE, 0), false, 0},

        {"7-Zip archive", "version 0.4", SevenZip(4, 1000, 100), true, 1132},
        {"7-Zip archive", "version 0.2", SevenZip(2, 0, 64), true, 96},
        {"7-Zip archive", "the largest sizes that add up", SevenZip(4, 0x3FFFFFFF, 0x1FFFFFFF),
         true, 0x5FFFFFFE + 32},
        {"7-Zip archive", "version 0.5", SevenZip(5, 1000, 100), false, 0},
        {"7-Zip archive", "offset past 4 GiB", SevenZip(4, uint64_t{1} << 32, 100), false, 0},
        {"7-Zip archive", "offset of 1 GiB", SevenZip(4, 0x40000000, 100), false, 0},
        {"7-Zip archive", "header of 512 MiB", SevenZip(4, 1000, 0x20000000), false, 0},
        {"7-Zip archive", "no header", SevenZip(4, 0, 0), false, 0},

        {"RAR archive", "version 4", Rar4(0x73, 0x0008, 13), true, 0},
        {"RAR archive", "version 5", Rar5(6, 1), true, 0},
        {"RAR archive", "version 4, no archive header", Rar4(0x74, 0, 13), false, 0},
        {"RAR archive", "version 4, undefined flag", Rar4(0x73, 0x8000, 13), false, 0},
        {"RAR archive", "version 4, short header", Rar4(0x73, 0, 7), false, 0},
        {"RAR archive", "version 5, not the main header", Rar5(6, 2), false, 0},

        {"MP3 audio (ID3)", "version 2.3", Id3(3, 0, 0, 0x00000A7F), true, 0},
        {"MP3 audio (ID3)", "version 2.4, unsynchronised", Id3(4, 0, 0x80, 0x00010203), true, 0},
        {"MP3 audio (ID3)", "version 2.5", Id3(5, 0, 0, 0x100), false, 0},
        {"MP3 audio (ID3)", "revision 1", Id3(3, 1, 0, 0x100), false, 0},
        {"MP3 audio (ID3)", "undefined flag", Id3(4, 0, 0x01, 0x100), false, 0},
        {"MP3 audio (ID3)", "size byte over 127", Id3(3, 0, 0, 0x00008000), false, 0},

        {"WAV audio", "wave", Riff(36 + 8000, "WAVE"), true, 44 + 8000},
        {"WAV audio", "video", Riff(36 + 8000, "AVI "), false, 0},
        {"WAV audio", "no size", Riff(0, "WAVE"), false, 0},
        {"WAV audio", "the sum would wrap", Riff(0x7FFFFFFC, "WAVE"), false, 0},
        {"AVI video", "video", Riff(123456, "AVI ", "LIST"), true, 123464},
        {"AVI video", "wave", Riff(123456, "WAVE", "LIST"), false, 0},
        {"AVI video", "extension of a large video", Riff(123456, "AVIX", "LIST"), false, 0},
        {"AVI video", "no header list", Riff(123456, "AVI ", "JUNK"), false, 0},

        {"JPEG image", "JFIF", Jpeg(0xE0, 16, 0xDB, "JFIF"), true, 0},
        {"JPEG image", "Adobe", Jpeg(0xEE, 14, 0xDB, "Adobe"), true, 0},
        {"JPEG image", "tables first", Jpeg(0xDB, 67, 0xC4), true, 0},
        {"JPEG image", "fill byte after the segment", Jpeg(0xE0, 16, 0xFF, "JFIF"), true, 0},
        {"JPEG image", "large Exif", Jpeg(0xE1, 20000, 0, "Exif"), true, 0},
        {"JPEG image", "large colour profile", Jpeg(0xE2, 3000, 0, "ICC_PROFILE"), true, 0},
        {"JPEG image", "large segment of no known kind", Jpeg(0xE1, 20000, 0, "Blah"), false, 0},
        {"JPEG image", "large tables", Jpeg(0xDB, 600, 0), false, 0},
        {"JPEG image", "no marker after the segment", Jpeg(0xE0, 16, 0x12, "JFIF"), false, 0},
        {"JPEG image", "end of image first", Jpeg(0xD9, 16, 0xDB), false, 0},
        {"JPEG image", "length 1", Jpeg(0xE0, 1, 0xDB, "JFIF"), false, 0},

        {"PNG image", "true colour", Png(640, 480, 8, 2), true, 0},
        {"PNG image", "palette, interlaced", Png(1, 1, 4, 3, 1), true, 0},
        {"PNG image", "zero width", Png(0, 480, 8, 2), false, 0},
        {"PNG image", "width of 2^31", Png(0x80000000u, 480, 8, 2), false, 0},
        {"PNG image", "bit depth 3", Png(640, 480, 3, 2), false, 0},
        {"PNG image", "colour type 5", Png(640, 480, 8, 5), false, 0},
        {"PNG image", "interlace 2", Png(640, 480, 8, 2, 2), false, 0},
        {"PNG image", "header of 14 bytes", Png(640, 480, 8, 2, 0, 14), false, 0},
        {"PNG image", "other first chunk", Png(640, 480, 8, 2, 0, 13, "IDAT"), false, 0},

        {"PDF document", "1.7", TextSector("%PDF-1.7\n"), true, 0},
        {"PDF document", "2.0", TextSector("%PDF-2.0\n"), true, 0},
        {"PDF document", "3.0", TextSector("%PDF-3.0\n"), false, 0},
        {"PDF document", "no dash", TextSector("%PDF1.4\n"), false, 0},

        {"ZIP archive", "deflated", Zip(20, 0, 8, 8), true, 0},
        {"ZIP archive", "stored with descriptor and UTF-8 name", Zip(45, 0x0808, 0, 5), true, 0},
        {"ZIP archive", "Zstandard", Zip(63, 0, 93, 5), true, 0},
        {"ZIP archive", "version 6.4", Zip(64, 0, 8, 5), false, 0},
        {"ZIP archive", "reserved flag", Zip(20, 0x0080, 8, 5), false, 0},
        {"ZIP archive", "method 21", Zip(20, 0, 21, 5), false, 0},
        {"ZIP archive", "no name", Zip(20, 0, 8, 0), false, 0},
        {"ZIP archive", "name of 2000 bytes", Zip(20, 0, 8, 2000), false, 0},

        {"Windows program", "64-bit, three sections",
         Pe(0x20B, {{0x400, 0x200}, {0x600, 0x200}, {0x800, 0x200}}), true, 0xA00},
        {"Windows program", "32-bit, one section", Pe(0x10B, {{0x200, 0x600}}), true, 0x800},
        {"Windows program", "uninitialised last section",
         Pe(0x10B, {{0x400, 0x200}, {0x600, 0x400}, {0, 0}}), true, 0xA00},
        {"Windows program", "last section's data stored earlier",
         Pe(0x20B, {{0x400, 0x200}, {0x1000, 0x400}, {0x600, 0x100}}), true, 0x1400},
        {"Windows program", "headers at 4 KiB", Pe(0x20B, {{0x1400, 0x200}}, 4096), true, 0x1600},
        {"Windows program", "headers past 4 KiB", Pe(0x20B, {{0x1400, 0x200}}, 4100), false, 0},
        {"Windows program", "headers inside the DOS header", Pe(0x20B, {{0x400, 0x200}}, 32), false,
         0},
        {"Windows program", "no PE header", Pe(0x20B, {{0x400, 0x200}}, 0x80, 0x1004550), false, 0},
        {"Windows program", "no section", Pe(0x20B, {}), false, 0},
        {"Windows program", "ROM image", Pe(0x107, {{0x400, 0x200}}), false, 0},
        {"Windows program", "raw data at 1 GiB", Pe(0x20B, {{0x400, 0x200}, {0x40000000, 0x200}}),
         false, 0},
        {"Windows program", "raw size of 1 GiB", Pe(0x20B, {{0x400, 0x40000000}, {0x600, 0x200}}),
         false, 0},
        {"Windows program", "no raw data", Pe(0x20B, {{0, 0}, {0, 0}}), false, 0},
        {"Windows program", "DOS program", TextSector("MZ\x90"), false, 0},

        {"ELF program", "64-bit little endian", Elf(2, 1, 0x3000, 30, 64), true, 0x3000 + 30 * 64},
        {"ELF program", "32-bit little endian", Elf(1, 1, 0x2000, 20, 40), true, 0x2000 + 20 * 40},
        {"ELF program", "32-bit big endian", Elf(1, 2, 0x1234, 10, 40), true, 0x1234 + 10 * 40},
        {"ELF program", "64-bit big endian", Elf(2, 2, 0x3FFFFFFF, 65535, 64), true,
         0x3FFFFFFF + 65535 * 64},
        {"ELF program", "64-bit without sections", Elf(2, 1, 0, 0, 0), true, 20971520},
        {"ELF program", "32-bit big endian without sections", Elf(1, 2, 0, 0, 40), true, 20971520},
        {"ELF program", "class 3", Elf(3, 1, 0x3000, 30, 64), false, 0},
        {"ELF program", "no byte order", Elf(2, 0, 0x3000, 30, 64), false, 0},
        {"ELF program", "section entries of 32 bytes", Elf(2, 1, 0x3000, 30, 32), false, 0},
        {"ELF program", "64-bit entries in a 32-bit file", Elf(1, 1, 0x3000, 30, 64), false, 0},
        {"ELF program", "table past 4 GiB", Elf(2, 1, uint64_t{1} << 32, 30, 64), false, 0},
        {"ELF program", "table at 1 GiB", Elf(2, 2, 0x40000000, 30, 64), false, 0},
    };
    for (const Case& c : cases) {
        // The trace names the format and the case, so a failure inside Judge shows which row
        // caused it.
        SCOPED_TRACE(std::string(c.format) + ", " + c.what);
        const FormatRecord& r = Format(c.format);
        const Verdict v = Judge(r, c.data);
        EXPECT_EQ(v.passes, c.passes);
        // A case expected to pass but refused fails on passes above; its size of 0 then fails here
        // too.
        if (c.passes && !r.SizeFromFile.IsEmpty()) {
            EXPECT_EQ(v.size, c.size);
        }
    }
}

// Each field of a header that must hold one value, changed on its own.
TEST_F(CraftedHeaders, EachFixedFieldIsChecked) {
    // at is the offset of a byte the check-up requires to hold one fixed value in a valid header.
    struct Field {
        const char* format;
        Bytes data;
        size_t at;
    };
    const Field fields[] = {
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 6},               // identification version
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 9},               // padding
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 15},              // padding
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 20},              // version
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 52},              // header size
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 44},              // table offset, high word
        {"ELF program", Elf(1, 2, 0x3000, 30, 40), 23},              // version, big endian
        {"ELF program", Elf(1, 2, 0x3000, 30, 40), 41},              // header size, big endian
        {"Windows program", Pe(0x20B, {{0x400, 0x200}}), 0x80 + 2},  // "PE\0\0"
        {"Office document (OLE)", Ole(3, 9), 32},                    // mini sector shift
        {"Office document (OLE)", Ole(3, 9), 36},                    // reserved
        {"PNG image", Png(640, 480, 8, 2), 26},                      // compression
        {"PNG image", Png(640, 480, 8, 2), 27},                      // filter
        {"7-Zip archive", SevenZip(4, 1000, 100), 6},                // major version
        {"7-Zip archive", SevenZip(4, 1000, 100), 27},               // header size, high word
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(std::string(f.format) + ", byte " + std::to_string(f.at));
        const FormatRecord& r = Format(f.format);
        // The unchanged header must pass first, so a refusal of the changed copy can only come
        // from the flipped byte. This is fatal, which stops the whole test at the first bad base
        // header.
        ASSERT_TRUE(Judge(r, f.data).passes);
        Bytes changed = f.data;
        // XOR with 0x10 flips one bit, so the byte always differs from what it held: 0x02 becomes
        // 0x12, and 0x12 becomes 0x02.
        changed[f.at] ^= 0x10;
        EXPECT_FALSE(Judge(r, changed).passes);
    }
}

// A signature in a sector of zeros or of 0xFF bytes (empty space, erased
// flash) is no find.
TEST_F(CraftedHeaders, SignatureInEmptySpaceIsRefused) {
    // The signature is copied at each record's own offset into 4096 bytes of filler. A script that
    // reads past those bytes is refused through Judge just like one that answers false.
    for (uint32_t i = 0; i < store_->Count; ++i) {
        const FormatRecord& r = store_->Records[i];
        const FormatBytes sig = store_->Bytes(r.Signature);
        for (uint8_t fill : {0x00, 0xFF}) {
            SCOPED_TRACE(std::string(store_->Text(r.Name)) + " in bytes " + std::to_string(fill));
            Bytes b(4096, fill);
            std::memcpy(b.data() + r.Offset, sig.Data, sig.Size);
            EXPECT_FALSE(Judge(r, b).passes);
        }
    }
}

// The size fields of valid headers set to values around every boundary a
// signed 32-bit sum can cross: whenever the check-up passes, the size script
// gives exactly the size the header records, never a wrapped one.
TEST_F(CraftedHeaders, PassingCheckUpsNeverLetASizeWrap) {
    // The fixed seed gives the same draws on every run, so a failing header can be reproduced.
    std::mt19937_64 random(77);
    // One draw in three (r % 3 == 0) picks a boundary from edges, indexed by the bits above the
    // lowest 8. Otherwise the 64-bit draw is shifted right by 0 to 63 bits, spreading values over
    // every bit length; for example, a shift of 40 gives a value below 2^24.
    auto value = [&]() -> uint64_t {
        // These sit on either side of 2^29, 2^30, 2^31 and 2^32, plus small values. For RIFF's
        // added 8, 0x7FFFFFF7 + 8 = 0x7FFFFFFF still fits a signed 32-bit size, while 0x7FFFFFF8 +
        // 8 = 0x80000000 does not.
        static const uint64_t edges[] = {0,          1,          2,          26,
                                         27,         40,         64,         0x1FFFFFFF,
                                         0x20000000, 0x3FFFFFFF, 0x40000000, 0x7FFFFFF7,
                                         0x7FFFFFF8, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        const uint64_t r = random();
        return r % 3 == 0 ? edges[(r >> 8) % std::size(edges)] : r >> ((r >> 2) % 64);
    };
    // make builds a header with random size fields. size works out from those bytes, in 64 bits,
    // the size the header records, without using the script.
    struct Sized {
        const char* format;
        std::function<Bytes()> make;
        std::function<uint64_t(const Bytes&)> size;
    };
    // b[4] == 2 selects the 64-bit layout and b[5] == 2 selects big-endian reads. The
    // section-table offset is at 40 (8 bytes) or 32 (4 bytes), and the two 2-byte fields
    // multiplied are at 58 and 60 or at 46 and 48. A zero offset gives 20971520, as in the case
    // table.
    auto elfSize = [](const Bytes& b) -> uint64_t {
        const bool wide = b[4] == 2;
        auto get = [&](size_t at, int n) { return b[5] == 2 ? GetBe(b, at, n) : GetLe(b, at, n); };
        const uint64_t shoff = get(wide ? 40 : 32, wide ? 8 : 4);
        return shoff == 0 ? 20971520 : shoff + get(wide ? 58 : 46, 2) * get(wide ? 60 : 48, 2);
    };
    // The section count is read at lfanew + 6 and the optional-header size at lfanew + 20. The
    // last section entry lies 24 + that size + (n - 1) * 40 bytes past lfanew, and its end is the
    // sum of its fields at +16 and +20. With more than one section, the entry 40 bytes earlier is
    // also compared, and the larger end is kept.
    auto peSize = [](const Bytes& b) -> uint64_t {
        const uint64_t lfanew = GetLe(b, 60, 4), n = GetLe(b, lfanew + 6, 2);
        const uint64_t last = lfanew + 24 + GetLe(b, lfanew + 20, 2) + (n - 1) * 40;
        const uint64_t end = GetLe(b, last + 20, 4) + GetLe(b, last + 16, 4);
        return n == 1 ? end : std::max(end, GetLe(b, last - 20, 4) + GetLe(b, last - 24, 4));
    };
    const Sized sized[] = {
        {"BMP image", [&] { return Bmp(static_cast<uint32_t>(value()), 40, 0, 1, 54); },
         [](const Bytes& b) { return GetLe(b, 2, 4); }},
        {"WAV audio", [&] { return Riff(static_cast<uint32_t>(value()), "WAVE"); },
         [](const Bytes& b) { return GetLe(b, 4, 4) + 8; }},
        {"AVI video", [&] { return Riff(static_cast<uint32_t>(value()), "AVI ", "LIST"); },
         [](const Bytes& b) { return GetLe(b, 4, 4) + 8; }},
        {"7-Zip archive", [&] { return SevenZip(4, value(), value()); },
         [](const Bytes& b) { return GetLe(b, 12, 8) + GetLe(b, 20, 8) + 32; }},
        {"ELF program",
         [&] {
             // The class is 1 or 2. Three entry sizes in four match the class (64 or 40), so many
             // headers pass; the rest take a random value and are mostly refused.
             const uint8_t cls = 1 + random() % 2;
             const uint16_t entry =
                 random() % 4 ? (cls == 2 ? 64 : 40) : static_cast<uint16_t>(value());
             return Elf(cls, 1 + random() % 2, value(), static_cast<uint16_t>(value()), entry);
         },
         elfSize},
        {"Windows program",
         [&] {
             // One to four sections, each with two random 32-bit fields, so the two-entry
             // comparison in peSize is exercised as well as the single-section path.
             std::vector<Section> sections(1 + random() % 4);
             for (Section& s : sections)
                 s = {static_cast<uint32_t>(value()), static_cast<uint32_t>(value())};
             return Pe(random() % 2 ? 0x20B : 0x10B, sections);
         },
         peSize},
    };
    for (const Sized& s : sized) {
        SCOPED_TRACE(s.format);
        const FormatRecord& r = Format(s.format);
        int passed = 0, refused = 0;
        // Trials stop at the first failure, so a wrong script reports a few headers rather than
        // thousands.
        for (int trial = 0; trial < 3000 && !HasFailure(); ++trial) {
            const Bytes b = s.make();
            const Verdict v = Judge(r, b);
            if (!v.passes) {
                ++refused;
                continue;
            }
            ++passed;
            // A size that wrapped in a signed 32-bit sum would show up as zero or negative, or
            // would differ from the 64-bit value computed from the same bytes.
            EXPECT_GT(v.size, 0);
            EXPECT_EQ(static_cast<uint64_t>(v.size), s.size(b));
        }
        // Both answers were met, so the boundaries were really tried.
        EXPECT_GT(passed, 100);
        // If no draw were ever refused, the generators would not be reaching the limits the
        // check-ups enforce.
        EXPECT_GT(refused, 100);
    }
}

}  // namespace
