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

namespace {

using Bytes = std::vector<uint8_t>;

// A header of `size` zero bytes that starts with the signature.
Bytes Head(std::initializer_list<uint8_t> signature, size_t size = 512) {
    // The signature must be no longer than `size`; every byte a builder does not set stays zero,
    // so unset header fields read as 0.
    Bytes b(size, 0);
    std::copy(signature.begin(), signature.end(), b.begin());
    return b;
}
// Writes the low `bytes` bytes of `v` at `at`, least significant first. For example, Le(b, 2,
// 0x1036, 4) stores 36 10 00 00. The bytes must fit inside `b`.
void Le(Bytes& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Same as Le but with the most significant byte first. For example, Be(b, 6, 0x0A7F, 4) stores 00
// 00 0A 7F.
void Be(Bytes& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}
// Copies the characters of `t` without a terminating zero; `at + t.size()` must fit inside `b`.
void Text(Bytes& b, size_t at, const std::string& t) { std::memcpy(b.data() + at, t.data(), t.size()); }
// Reads from the highest byte down, shifting left each time, so it undoes Le: 36 10 00 00 gives
// 0x1036. The tests use it to recompute sizes on their own, apart from the scripts.
uint64_t GetLe(const Bytes& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}
// Undoes Be by taking the most significant byte first, as used for big-endian ELF headers.
uint64_t GetBe(const Bytes& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

// The file size goes at 2, the reserved word at 6, the pixel offset at 10 and the info header size
// at 14. The pixel offset defaults to the 14-byte file header plus the info header, so header 40
// gives 54.
Bytes Bmp(uint32_t fileSize, uint32_t header, uint32_t reserved = 0, uint16_t planes = 1, uint32_t pixels = 0) {
    Bytes b = Head({'B', 'M'});
    Le(b, 2, fileSize, 4);
    Le(b, 6, reserved, 4);
    Le(b, 10, pixels ? pixels : 14 + header, 4);
    Le(b, 14, header, 4);
    // The 12-byte core header stores width and height in 2 bytes each, so its planes field sits at
    // 22. The longer headers use 4-byte dimensions and put it at 26.
    Le(b, header == 12 ? 22 : 26, planes, 2);
    return b;
}

// A GIF whose block after the logical screen (and colour table) starts with `next`.
Bytes Gif(char version, uint8_t packed, uint8_t next) {
    // 1024 bytes leave room for the largest colour table, which ends past the first 512-byte
    // sector. Byte 4 is left 0 here and filled with the version digit next.
    Bytes b = Head({'G', 'I', 'F', '8', 0, 'a'}, 1024);
    b[4] = static_cast<uint8_t>(version);
    Le(b, 6, 100, 2);
    Le(b, 8, 80, 2);
    b[10] = packed;
    // The 6-byte signature and the 7-byte logical screen end at 13. When bit 0x80 is set, a colour
    // table of 3 << (N+1) bytes follows. With packed 0xF1 that is 12 bytes, so the next block
    // starts at 25; with 0xF7 it is 768 bytes, so it starts at 781.
    b[13 + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0)] = next;
    return b;
}

// Used for every text-only header (RTF, PDF, a bare DOS "MZ"); the text must fit in the 512 zero
// bytes.
Bytes Rtf(const std::string& text) {
    Bytes b = Head({});
    Text(b, 0, text);
    return b;
}

Bytes Ole(uint16_t major, uint16_t shift, uint16_t order = 0xFFFE, uint32_t cutoff = 4096) {
    // The minor version goes at 24, then the major version, the byte-order mark, the sector shift
    // and the mini sector shift (fixed at 6). The mini-stream cut-off goes at 56. The cases pair
    // version 3 with shift 9 and version 4 with shift 12.
    Bytes b = Head({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
    Le(b, 24, 0x3E, 2);
    Le(b, 26, major, 2);
    Le(b, 28, order, 2);
    Le(b, 30, shift, 2);
    Le(b, 32, 6, 2);
    Le(b, 56, cutoff, 4);
    return b;
}

// Byte 6 is the major version (left 0) and byte 7 the minor. The next-header offset and size are 8
// bytes each at 12 and 20. The expected size is offset + size + 32, the start header's length, so
// 1000 and 100 give 1132.
Bytes SevenZip(uint8_t minor, uint64_t nextOffset, uint64_t nextSize) {
    Bytes b = Head({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0});
    b[7] = minor;
    Le(b, 8, 0x12345678, 4);  // the start header's CRC, not checked
    Le(b, 12, nextOffset, 8);
    Le(b, 20, nextSize, 8);
    // The next header's CRC; the values here only need to be nonzero, as nothing recomputes them.
    Le(b, 28, 0x9ABCDEF0, 4);
    return b;
}

// After the 7-byte marker, the first block has a 2-byte CRC at 7, its type at 9, flags at 10 and
// size at 12. Type 0x73 is the archive header the passing case uses.
Bytes Rar4(uint8_t type, uint16_t flags, uint16_t size) {
    Bytes b = Head({'R', 'a', 'r', '!', 0x1A, 0x07, 0x00});
    b[9] = type;
    Le(b, 10, flags, 2);
    Le(b, 12, size, 2);
    return b;
}
// After the 8-byte marker and a 4-byte CRC, the header size and type are written as single bytes
// at 12 and 13.
Bytes Rar5(uint8_t size, uint8_t type) {
    Bytes b = Head({'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00});
    Le(b, 8, 0xCAFEF00D, 4);
    b[12] = size;
    b[13] = type;
    return b;
}

// `sizeBytes` goes in as written, big endian. The caller chooses whether every byte stays below
// 128: 0x00008000 puts 0x80 in byte 8, the case the check-up refuses.
Bytes Id3(uint8_t major, uint8_t revision, uint8_t flags, uint32_t sizeBytes) {
    Bytes b = Head({'I', 'D', '3', major, revision, flags});
    Be(b, 6, sizeBytes, 4);
    return b;
}

// Only the first 4 characters of `form` and `first` are copied, so the string literals'
// terminating zeros are not written. The expected size is riffSize + 8, so 36 + 8000 gives 44 +
// 8000.
Bytes Riff(uint32_t riffSize, const char form[4], const char first[4] = "fmt ") {
    Bytes b = Head({'R', 'I', 'F', 'F'});
    Le(b, 4, riffSize, 4);
    Text(b, 8, std::string(form, 4));
    Text(b, 12, std::string(first, 4));
    return b;
}

// The first segment: its marker, length and identifier; a short segment is
// followed by the marker byte `next`.
Bytes Jpeg(uint8_t marker, uint16_t length, uint8_t next, const std::string& identifier = "") {
    // The big-endian length counts itself but not the marker, so the segment ends at 4 + length.
    // With length 16, 0xFF goes at 20 and `next` at 21.
    Bytes b = Head({0xFF, 0xD8, 0xFF, marker});
    Be(b, 4, length, 2);
    Text(b, 6, identifier);
    // Both following bytes must fit in the buffer, so a large segment (length 3000 or 20000) gets
    // no following marker.
    if (4u + length + 1 < b.size()) {
        b[4 + length] = 0xFF;
        b[5 + length] = next;
    }
    return b;
}

Bytes Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace = 0,
          uint32_t length = 13, const char* type = "IHDR") {
    // The chunk length goes at 8 and the chunk type at 12. Width and height follow from 16 as
    // 4-byte values, then depth at 24, colour type at 25 and interlace at 28. Compression (26) and
    // filter (27) stay 0.
    Bytes b = Head({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    Be(b, 8, length, 4);
    // `type` is turned into a std::string up to its terminating zero, so only its letters are
    // written.
    Text(b, 12, type);
    Be(b, 16, width, 4);
    Be(b, 20, height, 4);
    b[24] = depth;
    b[25] = colour;
    b[28] = interlace;
    return b;
}

Bytes Zip(uint16_t version, uint16_t flags, uint16_t method, uint16_t nameLength) {
    // Local file header: version needed at 4, flags at 6, method at 8, file name length at 26.
    Bytes b = Head({'P', 'K', 3, 4});
    Le(b, 4, version, 2);
    Le(b, 6, flags, 2);
    Le(b, 8, method, 2);
    Le(b, 26, nameLength, 2);
    return b;
}

// One section table entry; the builder writes the raw size at +16 and the raw offset at +20 of
// each 40-byte entry.
struct Section {
    uint32_t rawOffset, rawSize;
};
// A program with its headers at `lfanew`: optional header of a 32-bit
// (0x10B) or 64-bit (0x20B) image, then the section table.
Bytes Pe(uint16_t magic, const std::vector<Section>& sections, uint32_t lfanew = 0x80,
         uint32_t signature = 0x4550) {
    // 5 KiB of buffer leaves room for headers placed at 4096 or 4100 plus their tables.
    Bytes b = Head({'M', 'Z'}, 4096 + 1024);
    Le(b, 60, lfanew, 4);
    // When `lfanew` leaves no room for the 24-byte signature and file header, only the DOS part is
    // written.
    if (lfanew + 24u > b.size()) return b;
    // 224 and 240 are the optional header sizes of 32-bit and 64-bit images; the section table
    // starts right after it.
    const uint16_t optional = magic == 0x20B ? 240 : 224;
    Le(b, lfanew, signature, 4);
    Le(b, lfanew + 4, magic == 0x20B ? 0x8664 : 0x14C, 2);
    // The section count goes at +6 and the optional header size at +20 of the signature; the magic
    // opens the optional header at +24.
    Le(b, lfanew + 6, sections.size(), 2);
    Le(b, lfanew + 20, optional, 2);
    Le(b, lfanew + 24, magic, 2);
    // The expected size is the largest offset + size over the sections. Three sections ending at
    // 0x600, 0x800 and 0xA00 give 0xA00; an entry of zeros adds nothing.
    size_t at = lfanew + 24u + optional;
    for (const Section& s : sections) {
        Text(b, at, ".sect");
        Le(b, at + 16, s.rawSize, 4);
        Le(b, at + 20, s.rawOffset, 4);
        at += 40;
    }
    return b;
}

// An ELF header of the class (1 32-bit, 2 64-bit) and byte order (1 little,
// 2 big endian) with its section header table.
Bytes Elf(uint8_t cls, uint8_t order, uint64_t shoff, uint16_t shnum, uint16_t shentsize) {
    // Bytes 4 to 7 of the identification are the class, the byte order, version 1 and ABI 0. The
    // program header fields stay zero.
    Bytes b = Head({0x7F, 'E', 'L', 'F', cls, order, 1, 0});
    // Every multibyte field goes through `put`, so one builder covers both byte orders.
    auto put = [&](size_t at, uint64_t v, int bytes) { order == 2 ? Be(b, at, v, bytes) : Le(b, at, v, bytes); };
    const bool wide = cls == 2;
    put(16, 2, 2);  // an executable
    // The machine is 62 for 64-bit and 3 for 32-bit.
    put(18, wide ? 62 : 3, 2);
    put(20, 1, 4);
    // The section table offset is 8 bytes at 40 in a 64-bit header and 4 bytes at 32 in a 32-bit
    // one. The header size (64 or 52), entry size and entry count follow at the class's offsets.
    put(wide ? 40 : 32, shoff, wide ? 8 : 4);
    put(wide ? 52 : 40, wide ? 64 : 52, 2);
    put(wide ? 58 : 46, shentsize, 2);
    put(wide ? 60 : 48, shnum, 2);
    return b;
}

class CraftedHeaders : public ::testing::Test {
protected:
    // Needs TROVEX_BIN_DIR naming the folder that holds the format database. A failed ASSERT here
    // stops the test before it runs. The memory system is set up before the store is filled.
    void SetUp() override {
        const char* bin = std::getenv("TROVEX_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "TROVEX_BIN_DIR is not set";
        ASSERT_TRUE(TAVRO::System::Memory::vinit());
        store_ = std::make_unique<TFormatStore>();
        std::string why;
        ASSERT_EQ(LoadFormatDatabase(bin, *store_, &why), FormatDbStatus::Loaded) << bin << ": " << why;
    }

    // A linear search by display name. When nothing matches, it records a failure and returns the
    // first record, so the test goes on and reports every case.
    const FormatRecord& Format(const std::string& name) const {
        for (uint32_t i = 0; i < store_->Count; ++i)
            if (name == store_->Text(store_->Records[i].Name)) return store_->Records[i];
        ADD_FAILURE() << "no format named " << name;
        return store_->Records[0];
    }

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
        ev.SetData(data.data(), data.size(), 0);
        ev.Mode = kShaderModeCheckUp;
        ShaderValue check = MakeShaderValue();
        ev.Evaluate(store_->Text(r.CheckUps), check);
        // A read past the buffer ends the judgement with `passes` false before any error checks,
        // since a short window is an ordinary refusal in the scans.
        if (ev.ReadOutside) return v;
        EXPECT_EQ(ev.ErrorCount, 0) << "check-up error " << ev.FirstError;
        EXPECT_EQ(check.Kind, kShaderBoolean);
        // Only a boolean that is nonzero counts as passing; a number result is already flagged by
        // the EXPECT above.
        v.passes = check.Kind == kShaderBoolean && check.Value != 0;
        // Formats with no size script keep size 0, which the cases ignore.
        if (!v.passes || r.SizeFromFile.IsEmpty()) return v;
        // The same evaluator and data are reused; only the mode changes before the size script
        // runs.
        ev.Mode = kShaderModeSize;
        ShaderValue size = MakeShaderValue();
        ev.Evaluate(store_->Text(r.SizeFromFile), size);
        EXPECT_EQ(ev.ErrorCount, 0) << "size script error " << ev.FirstError;
        EXPECT_FALSE(ev.ReadOutside);
        EXPECT_EQ(size.Kind, kShaderNumber);
        v.size = size.Value;
        return v;
    }

    std::unique_ptr<TFormatStore> store_;
};

// `size` is compared only when `passes` is true and the format has a size script; otherwise it is
// written as 0.
struct Case {
    const char* format;
    const char* what;
    Bytes data;
    bool passes;
    int32_t size;  // for formats with a size script, when it passes
};

TEST_F(CraftedHeaders, CheckUpsAndSizes) {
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

        {"RTF document", "control words", Rtf("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Arial;}}"), true, 0},
        {"RTF document", "a line end", Rtf("{\\rtf1\r\n{\\fonttbl {\\f0 Courier New;}}}"), true, 0},
        {"RTF document", "a letter after the version", Rtf("{\\rtf1x\\ansi\\deff0 {\\fonttbl {\\f0 A;}}"), false, 0},
        {"RTF document", "8-bit bytes in the header", Rtf("{\\rtf1\\ansi\\deff0 {\\f\xE9ntbl {\\f0 A;}}"), false, 0},

        {"Office document (OLE)", "version 3", Ole(3, 9), true, 0},
        {"Office document (OLE)", "version 4", Ole(4, 12), true, 0},
        {"Office document (OLE)", "version 3 with 4 KiB sectors", Ole(3, 12), false, 0},
        {"Office document (OLE)", "version 4 with 512-byte sectors", Ole(4, 9), false, 0},
        {"Office document (OLE)", "big-endian mark", Ole(3, 9, 0xFEFF), false, 0},
        {"Office document (OLE)", "no mini-stream cut-off", Ole(3, 9, 0xFFFE, 0), false, 0},

        {"7-Zip archive", "version 0.4", SevenZip(4, 1000, 100), true, 1132},
        {"7-Zip archive", "version 0.2", SevenZip(2, 0, 64), true, 96},
        {"7-Zip archive", "the largest sizes that add up", SevenZip(4, 0x3FFFFFFF, 0x1FFFFFFF), true, 0x5FFFFFFE + 32},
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

        {"PDF document", "1.7", Rtf("%PDF-1.7\n"), true, 0},
        {"PDF document", "2.0", Rtf("%PDF-2.0\n"), true, 0},
        {"PDF document", "3.0", Rtf("%PDF-3.0\n"), false, 0},
        {"PDF document", "no dash", Rtf("%PDF1.4\n"), false, 0},

        {"ZIP archive", "deflated", Zip(20, 0, 8, 8), true, 0},
        {"ZIP archive", "stored with descriptor and UTF-8 name", Zip(45, 0x0808, 0, 5), true, 0},
        {"ZIP archive", "Zstandard", Zip(63, 0, 93, 5), true, 0},
        {"ZIP archive", "version 6.4", Zip(64, 0, 8, 5), false, 0},
        {"ZIP archive", "reserved flag", Zip(20, 0x0080, 8, 5), false, 0},
        {"ZIP archive", "method 21", Zip(20, 0, 21, 5), false, 0},
        {"ZIP archive", "no name", Zip(20, 0, 8, 0), false, 0},
        {"ZIP archive", "name of 2000 bytes", Zip(20, 0, 8, 2000), false, 0},

        {"Windows program", "64-bit, three sections", Pe(0x20B, {{0x400, 0x200}, {0x600, 0x200}, {0x800, 0x200}}), true, 0xA00},
        {"Windows program", "32-bit, one section", Pe(0x10B, {{0x200, 0x600}}), true, 0x800},
        {"Windows program", "uninitialised last section", Pe(0x10B, {{0x400, 0x200}, {0x600, 0x400}, {0, 0}}), true, 0xA00},
        {"Windows program", "last section stored first", Pe(0x20B, {{0x400, 0x200}, {0x1000, 0x400}, {0x600, 0x100}}), true, 0x1400},
        {"Windows program", "headers at 4 KiB", Pe(0x20B, {{0x1400, 0x200}}, 4096), true, 0x1600},
        {"Windows program", "headers past 4 KiB", Pe(0x20B, {{0x1400, 0x200}}, 4100), false, 0},
        {"Windows program", "headers inside the DOS header", Pe(0x20B, {{0x400, 0x200}}, 32), false, 0},
        {"Windows program", "no PE header", Pe(0x20B, {{0x400, 0x200}}, 0x80, 0x1004550), false, 0},
        {"Windows program", "no section", Pe(0x20B, {}), false, 0},
        {"Windows program", "ROM image", Pe(0x107, {{0x400, 0x200}}), false, 0},
        {"Windows program", "raw data at 1 GiB", Pe(0x20B, {{0x400, 0x200}, {0x40000000, 0x200}}), false, 0},
        {"Windows program", "raw size of 1 GiB", Pe(0x20B, {{0x400, 0x40000000}, {0x600, 0x200}}), false, 0},
        {"Windows program", "no raw data", Pe(0x20B, {{0, 0}, {0, 0}}), false, 0},
        {"Windows program", "DOS program", Rtf("MZ\x90"), false, 0},

        {"ELF program", "64-bit little endian", Elf(2, 1, 0x3000, 30, 64), true, 0x3000 + 30 * 64},
        {"ELF program", "32-bit little endian", Elf(1, 1, 0x2000, 20, 40), true, 0x2000 + 20 * 40},
        {"ELF program", "32-bit big endian", Elf(1, 2, 0x1234, 10, 40), true, 0x1234 + 10 * 40},
        {"ELF program", "64-bit big endian", Elf(2, 2, 0x3FFFFFFF, 65535, 64), true, 0x3FFFFFFF + 65535 * 64},
        {"ELF program", "64-bit without sections", Elf(2, 1, 0, 0, 0), true, 20971520},
        {"ELF program", "32-bit big endian without sections", Elf(1, 2, 0, 0, 40), true, 20971520},
        {"ELF program", "class 3", Elf(3, 1, 0x3000, 30, 64), false, 0},
        {"ELF program", "no byte order", Elf(2, 0, 0x3000, 30, 64), false, 0},
        {"ELF program", "section entries of 32 bytes", Elf(2, 1, 0x3000, 30, 32), false, 0},
        {"ELF program", "64-bit entries in a 32-bit file", Elf(1, 1, 0x3000, 30, 64), false, 0},
        {"ELF program", "table past 4 GiB", Elf(2, 1, uint64_t{1} << 32, 30, 64), false, 0},
        {"ELF program", "table at 1 GiB", Elf(2, 2, 0x40000000, 30, 64), false, 0},
    };
    // Every case is judged even after a mismatch, so one run reports all differing headers.
    for (const Case& c : cases) {
        // Labels any failure below with the format and case description.
        SCOPED_TRACE(std::string(c.format) + ", " + c.what);
        const FormatRecord& r = Format(c.format);
        const Verdict v = Judge(r, c.data);
        EXPECT_EQ(v.passes, c.passes);
        if (c.passes && !r.SizeFromFile.IsEmpty()) {
            EXPECT_EQ(v.size, c.size);
        }
    }
}

// Each field of a header that must hold one value, changed on its own.
TEST_F(CraftedHeaders, EachFixedFieldIsChecked) {
    // `at` is the byte offset of a field whose single allowed value the check-up must insist on.
    struct Field {
        const char* format;
        Bytes data;
        size_t at;
    };
    const Field fields[] = {
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 6},    // identification version
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 9},    // padding
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 15},   // padding
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 20},   // version
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 52},   // header size
        {"ELF program", Elf(2, 1, 0x3000, 30, 64), 44},   // table offset, high word
        {"ELF program", Elf(1, 2, 0x3000, 30, 40), 23},   // version, big endian
        {"ELF program", Elf(1, 2, 0x3000, 30, 40), 41},   // header size, big endian
        {"Windows program", Pe(0x20B, {{0x400, 0x200}}), 0x80 + 2},  // "PE\0\0"
        {"Office document (OLE)", Ole(3, 9), 32},          // mini sector shift
        {"Office document (OLE)", Ole(3, 9), 36},          // reserved
        {"PNG image", Png(640, 480, 8, 2), 26},            // compression
        {"PNG image", Png(640, 480, 8, 2), 27},            // filter
        {"7-Zip archive", SevenZip(4, 1000, 100), 6},      // major version
        {"7-Zip archive", SevenZip(4, 1000, 100), 27},     // header size, high word
    };
    // Each field is judged twice: as built, and with the one byte changed.
    for (const Field& f : fields) {
        SCOPED_TRACE(std::string(f.format) + ", byte " + std::to_string(f.at));
        const FormatRecord& r = Format(f.format);
        // The unchanged header must pass, so the later refusal can come only from the changed
        // byte.
        ASSERT_TRUE(Judge(r, f.data).passes);
        Bytes changed = f.data;
        // XOR with 0x10 always changes the byte. For example, ELF byte 44 is bit 32 and up of a
        // 64-bit offset, so 0x3000 becomes an offset past 4 GiB. Byte 27 is the top byte of the
        // 7-Zip header size, so that size becomes huge.
        changed[f.at] ^= 0x10;
        EXPECT_FALSE(Judge(r, changed).passes);
    }
}

// A signature in a sector of zeros or of 0xFF bytes (empty space, erased
// flash) is no find.
TEST_F(CraftedHeaders, SignatureInEmptySpaceIsRefused) {
    // Runs over every record in the loaded database, not only the formats listed above.
    for (uint32_t i = 0; i < store_->Count; ++i) {
        const FormatRecord& r = store_->Records[i];
        const FormatBytes sig = store_->Bytes(r.Signature);
        for (uint8_t fill : {0x00, 0xFF}) {
            SCOPED_TRACE(std::string(store_->Text(r.Name)) + " in bytes " + std::to_string(fill));
            Bytes b(4096, fill);
            // The signature is placed at the record's own offset; offset plus signature length
            // must fit in the 4096 bytes.
            std::memcpy(b.data() + r.Offset, sig.Data, sig.Size);
            EXPECT_FALSE(Judge(r, b).passes);
        }
    }
}

// The size fields of valid headers set to values around every boundary a
// signed 32-bit sum can cross: whenever the check-up passes, the size script
// gives exactly the size the header records, never a wrapped one.
TEST_F(CraftedHeaders, PassingCheckUpsNeverLetASizeWrap) {
    // A fixed seed makes every run try the same headers.
    std::mt19937_64 random(77);
    // One draw in three (r % 3 == 0) takes one of the 16 edges. The rest shift a random 64-bit
    // value right by 0 to 63 bits, which spreads sizes over every magnitude.
    auto value = [&]() -> uint64_t {
        static const uint64_t edges[] = {0, 1, 2, 26, 27, 40, 64, 0x1FFFFFFF, 0x20000000, 0x3FFFFFFF, 0x40000000,
                                         0x7FFFFFF7, 0x7FFFFFF8, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        const uint64_t r = random();
        return r % 3 == 0 ? edges[(r >> 8) % std::size(edges)] : r >> ((r >> 2) % 64);
    };
    // `make` builds a header with random size fields; `size` recomputes from its bytes the size
    // the header records.
    struct Sized {
        const char* format;
        std::function<Bytes()> make;
        std::function<uint64_t(const Bytes&)> size;
    };
    auto elfSize = [](const Bytes& b) -> uint64_t {
        const bool wide = b[4] == 2;
        auto get = [&](size_t at, int n) { return b[5] == 2 ? GetBe(b, at, n) : GetLe(b, at, n); };
        const uint64_t shoff = get(wide ? 40 : 32, wide ? 8 : 4);
        // A zero table offset stands for the fixed 20971520 bytes the cases expect; otherwise the
        // size is offset + entry size × entry count.
        return shoff == 0 ? 20971520 : shoff + get(wide ? 58 : 46, 2) * get(wide ? 60 : 48, 2);
    };
    auto peSize = [](const Bytes& b) -> uint64_t {
        const uint64_t lfanew = GetLe(b, 60, 4), n = GetLe(b, lfanew + 6, 2);
        // The last entry of the section table sits after the optional header at (n − 1) × 40.
        // Fields at last − 24 and last − 20 are the size and offset of the entry before it.
        const uint64_t last = lfanew + 24 + GetLe(b, lfanew + 20, 2) + (n - 1) * 40;
        const uint64_t end = GetLe(b, last + 20, 4) + GetLe(b, last + 16, 4);
        // Only the last two entries are compared; the random sections are built with at most four
        // entries.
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
             // The class is 1 or 2, and so is the byte order below.
             const uint8_t cls = 1 + random() % 2;
             // Three times in four the entry size matches the class; otherwise a random one tests
             // the entry-size check.
             const uint16_t entry = random() % 4 ? (cls == 2 ? 64 : 40) : static_cast<uint16_t>(value());
             return Elf(cls, 1 + random() % 2, value(), static_cast<uint16_t>(value()), entry);
         },
         elfSize},
        {"Windows program",
         [&] {
             // One to four sections, each with a random raw offset and size.
             std::vector<Section> sections(1 + random() % 4);
             for (Section& s : sections) s = {static_cast<uint32_t>(value()), static_cast<uint32_t>(value())};
             return Pe(random() % 2 ? 0x20B : 0x10B, sections);
         },
         peSize},
    };
    for (const Sized& s : sized) {
        SCOPED_TRACE(s.format);
        const FormatRecord& r = Format(s.format);
        int passed = 0, refused = 0;
        // Stops trying a format once a failure is recorded, so one broken script does not print
        // thousands of errors.
        for (int trial = 0; trial < 3000 && !HasFailure(); ++trial) {
            const Bytes b = s.make();
            const Verdict v = Judge(r, b);
            if (!v.passes) {
                ++refused;
                continue;
            }
            ++passed;
            // A wrapped signed 32-bit sum would show here as zero or a negative size.
            EXPECT_GT(v.size, 0);
            // The comparison is done in 64 bits, so a size that wrapped and stayed positive still
            // differs from the recorded one.
            EXPECT_EQ(static_cast<uint64_t>(v.size), s.size(b));
        }
        // Both answers were met, so the boundaries were really tried.
        EXPECT_GT(passed, 100);
        // Requiring over 100 refusals as well as 100 passes shows the random values reached both
        // sides of the check-up's limits.
        EXPECT_GT(refused, 100);
    }
}

}  // namespace
