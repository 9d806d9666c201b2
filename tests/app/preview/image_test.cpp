// The picture preview: pictures made here with FreeImage in several formats
// and depths arrive in the view's bitmap with their size and pixels, top row
// at the top; damaged, unknown and oversized data are refused with the
// message of their case and nothing is drawn.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/preview/player.h"
#include "app/preview/preview_texts.h"
#include "tests/support/app/preview_fixture.h"
#include "tests/support/scratch.h"

using namespace previewtest;

namespace {

// A 5 x 3 picture keeps every channel of ColourAt within a byte: at x = 4, y = 2 red is 170, green
// 160 and blue 80. Its 15 pixels also fit in the palette of an 8-bit picture.
constexpr int kWidth = 5;
constexpr int kHeight = 3;

// The colour of the pixel at column x of row y counted from the top.
RGBQUAD ColourAt(int x, int y) {
    RGBQUAD c{};
    // Red and blue change with the column and green with the row, so a picture shown mirrored or
    // upside down fails the pixel comparison.
    c.rgbRed = static_cast<BYTE>(40 * x + 10);
    c.rgbGreen = static_cast<BYTE>(70 * y + 20);
    c.rgbBlue = static_cast<BYTE>(200 - 30 * x);
    c.rgbReserved = static_cast<BYTE>(x == 0 ? 0 : 128);  // transparency that the view leaves out
    return c;
}

// Returns the whole file as FreeImage writes it in the given format. The bytes are copied into the
// string before FreeImage_CloseMemory releases the memory stream that FreeImage_AcquireMemory
// pointed into.
std::string Encode(FREE_IMAGE_FORMAT format, int bpp, int flags = 0) {
    FIBITMAP* dib = FreeImage_Allocate(kWidth, kHeight, bpp);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            RGBQUAD c = ColourAt(x, y);
            // The top row y = 0 is FreeImage's row 2, and the bottom row y = 2 is its row 0.
            const int row = kHeight - 1 - y;  // FreeImage counts rows from the bottom
            if (bpp == 8) {
                // One palette entry per pixel.
                BYTE index = static_cast<BYTE>(y * kWidth + x);
                FreeImage_GetPalette(dib)[index] = c;
                FreeImage_SetPixelIndex(dib, x, row, &index);
            } else {
                FreeImage_SetPixelColor(dib, x, row, &c);
            }
        }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(format, dib, memory, flags);
    BYTE* bytes = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &bytes, &size);
    std::string out(reinterpret_cast<char*>(bytes), size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(dib);
    return out;
}

// Each test gets a fresh program folder. Reports gathers the lines reported while the player
// works, so a test can check both what was drawn and what was said.
class ImagePreview : public testing::Test {
protected:
    void SetUp() override { UseProgramFolder(testsupport::FreshFolder("image")); }
    void TearDown() override { LeaveProgramFolder(); }

    // The file name is set before the preview, because the name's extension decides which decoder
    // is tried when the data name no format. The bytes are taken by value, so the player only ever
    // works on a copy.
    bool Show(const std::string& name, std::string bytes) {
        player.SetFileName(name.c_str());
        return player.Preview_Image(bytes.data(), bytes.size(), panel.image, nullptr);
    }

    Panel panel;
    TPlayer player;
    Reports reports;
};

struct FormatCase {
    const char* name;
    FREE_IMAGE_FORMAT format;
    int bpp;
    // The largest difference allowed in each of red, green and blue. JPEG at its best quality
    // without subsampling comes within 16.
    int tolerance;  // a lossy format comes close, not exact
    int flags = 0;
};

class ImageFormats : public ImagePreview, public testing::WithParamInterface<FormatCase> {};

// The bitmap's canvas counts rows from the top, like ColourAt. A picture shown bottom-up would be
// off by 140 in green on its first and last rows.
TEST_P(ImageFormats, ArriveWithTheirSizeAndPixels) {
    const FormatCase& c = GetParam();
    ASSERT_TRUE(Show(c.name, Encode(c.format, c.bpp, c.flags)))
        << testing::PrintToString(reports.lines);
    EXPECT_TRUE(panel.image->Visible);
    TBitmap* bitmap = panel.image->Picture->Bitmap;
    ASSERT_EQ(bitmap->Width, kWidth);
    ASSERT_EQ(bitmap->Height, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const RGBQUAD want = ColourAt(x, y);
            const TColor got = bitmap->Canvas->Pixels[x][y];
            EXPECT_NEAR(GetRValue(got), want.rgbRed, c.tolerance)
                << c.name << " x=" << x << " y=" << y;
            EXPECT_NEAR(GetGValue(got), want.rgbGreen, c.tolerance)
                << c.name << " x=" << x << " y=" << y;
            EXPECT_NEAR(GetBValue(got), want.rgbBlue, c.tolerance)
                << c.name << " x=" << x << " y=" << y;
        }
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageFormats,
                         testing::Values(FormatCase{"photo.png", FIF_PNG, 24, 0},
                                         FormatCase{"alpha.png", FIF_PNG, 32, 0},
                                         FormatCase{"PICTURE.BMP", FIF_BMP, 24, 0},
                                         FormatCase{"palette.bmp", FIF_BMP, 8, 0},
                                         FormatCase{"camera.jpg", FIF_JPEG, 24, 16,
                                                    JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444},
                                         FormatCase{"scan.tif", FIF_TIFF, 24, 0},
                                         FormatCase{"anim.gif", FIF_GIF, 8, 0}),
                         [](const auto& test) {
                             // Test parameter names may hold only letters, digits and underscores,
                             // so "photo.png" becomes "photo_png".
                             std::string n = test.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A BMP header that claims a picture of 100000 x 100000 pixels.
std::string HugeBmpHeader() {
    // The 54 bytes are the BMP file header and a 40-byte info header. The file size is 118, the
    // pixels start at 54, there is 1 plane at 24 bits per pixel, and width and height are each
    // 100000. 100000 x 100000 x 3 bytes is about 30 GB, declared by a file that holds only 64
    // bytes of pixels.
    std::string b(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + 64);
    put32(10, 54);
    put32(14, 40);
    put32(18, 100000);
    put32(22, 100000);
    b[26] = 1;
    b[28] = 24;
    return b + std::string(64, '\x55');
}

struct RefusalCase {
    const char* label;
    const char* name;
    std::string bytes;
    int message;  // the number of the text reported
};

class ImageRefusals : public ImagePreview, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ImageRefusals, ReportTheirCaseAndDrawNothing) {
    const RefusalCase& c = GetParam();
    // A refusal must leave exactly one report line, the one for its case, and an empty bitmap.
    EXPECT_FALSE(Show(c.name, c.bytes));
    EXPECT_TRUE(reports.Has(PreviewText(c.message).str())) << testing::PrintToString(reports.lines);
    EXPECT_EQ(reports.lines.size(), 1u) << testing::PrintToString(reports.lines);
    EXPECT_TRUE(panel.image->Picture->Bitmap->Empty());
}

// The messages as the language file gives them.
constexpr int kTooLarge = 78;
constexpr int kUnknown = 82;
constexpr int kLoadFailed = 83;

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRefusals,
    testing::Values(
        RefusalCase{"TextAsPng", "notes.png", "This is plain text, not a picture.", kUnknown},
        RefusalCase{"EmptyBlock", "empty.gif", "", kUnknown},
        RefusalCase{"DamagedJpeg", "broken.jpg",
                    std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, '\0'), kLoadFailed},
        RefusalCase{"TruncatedPng", "cut.png", Encode(FIF_PNG, 24).substr(0, 40), kLoadFailed},
        RefusalCase{"OversizedBmp", "huge.bmp", HugeBmpHeader(), kTooLarge},
        // Not detected from the data, but the extension names a format: the
        // decoder is tried and fails, which is a different message.
        RefusalCase{"UndetectedTarga", "x.TARGA", std::string(4, '\0'), kLoadFailed},
        RefusalCase{"UndetectedWbmpUpperCase", "X.WBMP", std::string(1, '\0'), kLoadFailed}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(ImagePreview, FallbackExtensionsOnlyForUndetectedData) {
    // A real picture is recognised from its data whatever its name says.
    EXPECT_TRUE(Show("holiday.tga", Encode(FIF_PNG, 24)));
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

// Headers of formats whose decoders read no header alone, each declaring a
// picture far beyond the limit, followed by a few bytes of data: refused
// before a decoder allocates it.
std::string Be(uint32_t v, int bytes) {
    // Most significant byte first, so Be(20000, 2) gives 0x4E 0x20. Le below gives 0x20 0x4E.
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(v >> (8 * i));
    return out;
}
std::string Le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}
std::string GifHeader(uint16_t screen, uint16_t frame) {
    // Both the logical screen and the first frame are square. GifScreen makes only the screen
    // 16384 pixels wide, and GifFirstFrame only the frame, so each size on its own must be enough
    // to reach the limit.
    return "GIF89a" + Le(screen, 2) + Le(screen, 2) + std::string("\0\0\0", 3) + "!" +
           std::string("\xF9\x04\0\0\0\0\0", 7) + "," + Le(0, 4) + Le(frame, 2) + Le(frame, 2) +
           std::string("\0\x02\x02\x4C\x01\0;", 7);
}
std::string PngChunk(const std::string& type, const std::string& data) {
    // Chunk layout: a big-endian length, the type, the data, then four zero bytes where a checksum
    // would stand.
    return Be(static_cast<uint32_t>(data.size()), 4) + type + data + Be(0, 4);
}
std::string MngHeader() {
    // MHDR declares only 100 x 100. The refusal must therefore come from the 30000 x 30000 IHDR
    // inside.
    return std::string("\x8AMNG\r\n\x1A\n", 8) +
           PngChunk("MHDR", Be(100, 4) + Be(100, 4) + std::string(20, '\0')) +
           PngChunk("IHDR", Be(30000, 4) + Be(30000, 4) + std::string("\x08\x02\0\0\0", 5)) +
           PngChunk("IEND", "");
}
std::string IffHeader() {
    // These bmhd fields add up to 2 + 2 + 4 + 4 + 8 = 20 bytes, matching the length of 20 written
    // before them.
    const std::string bmhd = Be(20000, 2) + Be(20000, 2) + std::string(4, '\0') +
                             std::string("\x08\0\0\0", 4) + std::string(8, '\0');
    const std::string body =
        "ILBM" + std::string("BMHD") + Be(20, 4) + bmhd + "BODY" + Be(4, 4) + std::string(4, '\0');
    return "FORM" + Be(static_cast<uint32_t>(body.size()), 4) + body;
}
std::string DdsHeader() {
    // "DDS " plus 124 header bytes makes 128 bytes: 20 up to and including the two 20000 sizes, 56
    // more, a 32-byte pixel format, then the fields that follow it.
    std::string header =
        "DDS " + Le(124, 4) + Le(0x1007, 4) + Le(20000, 4) + Le(20000, 4) + std::string(56, '\0');
    header += Le(32, 4) + Le(0x41, 4) + Le(0, 4) + Le(32, 4) + Le(0xFF0000, 4) + Le(0xFF00, 4) +
              Le(0xFF, 4) + Le(0xFF000000, 4);
    return header + Le(0x1000, 4) + std::string(16, '\0') + std::string(64, '\0');
}
std::string SgiHeader() {
    // Declares 65000 x 65000 pixels with 3 channels, then 500 zero bytes.
    return Be(474, 2) + std::string("\0\x01", 2) + Be(3, 2) + Be(65000, 2) + Be(65000, 2) +
           Be(3, 2) + std::string(500, '\0');
}
std::string WbmpHeader() {  // width and height 20000 as seven-bit groups
    // Worked out: 1 x 16384 + 28 x 128 + 32 = 20000. The first two groups carry the high bit as
    // 0x81 and 0x9C, and the last is 0x20 without it.
    return std::string("\0\0\x81\x9C\x20\x81\x9C\x20", 8) + std::string(64, '\0');
}

struct HugeCase {
    const char* label;
    const char* name;
    std::string bytes;
};

class HugePictures : public ImagePreview, public testing::WithParamInterface<HugeCase> {};

TEST_P(HugePictures, AreRefusedBeforeDecoding) {
    const HugeCase& c = GetParam();
    EXPECT_FALSE(Show(c.name, c.bytes));
    // Exactly one line, the too-large message, and nothing drawn: the header alone decided.
    EXPECT_EQ(reports.lines, std::vector<std::string>{PreviewText(kTooLarge).str()});
    EXPECT_TRUE(panel.image->Picture->Bitmap->Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HugePictures,
    testing::Values(
        HugeCase{"GifScreen", "big.gif", GifHeader(16384, 16)},
        HugeCase{"GifFirstFrame", "frame.gif", GifHeader(16, 16384)},
        HugeCase{"Mng", "movie.mng", MngHeader()}, HugeCase{"Iff", "amiga.iff", IffHeader()},
        HugeCase{"Dds", "texture.dds", DdsHeader()}, HugeCase{"Sgi", "render.sgi", SgiHeader()},
        HugeCase{"Wbmp", "phone.wbmp", WbmpHeader()},
        HugeCase{
            "Xbm", "icon.xbm",
            "#define i_width 30000\n#define i_height 30000\nstatic char i_bits[] = {0x00};\n"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(ImagePreview, APictureWhoseSizeCannotBeToldIsNotDecoded) {
    // A JPEG 2000 code stream: its decoder reads no header alone.
    const std::string j2k = std::string("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8) + Be(40000, 4) +
                            Be(40000, 4) + std::string(64, '\0');
    // The name says JPEG, but the data are measured as what they are. With no size to check, the
    // preview reports a load failure rather than a size refusal.
    EXPECT_FALSE(Show("photo.jpg", j2k));
    EXPECT_EQ(reports.lines, std::vector<std::string>{PreviewText(kLoadFailed).str()});
}

}  // namespace
