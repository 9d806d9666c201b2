// The picture preview: pictures made here with FreeImage in several formats
// and depths arrive in the view's bitmap with their size and pixels, top row
// at the top; damaged, unknown and oversized data are refused with the
// message of their case and nothing is drawn.
#include <FreeImage.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/preview/preview_texts.h"
#include "tests/app/preview/preview_support.h"

using namespace previewtest;

namespace {

constexpr int kWidth = 5;
constexpr int kHeight = 3;

// The colour of the pixel at column x of row y counted from the top.
RGBQUAD ColourAt(int x, int y) {
    RGBQUAD c{};
    c.rgbRed = static_cast<BYTE>(40 * x + 10);
    c.rgbGreen = static_cast<BYTE>(70 * y + 20);
    c.rgbBlue = static_cast<BYTE>(200 - 30 * x);
    c.rgbReserved = static_cast<BYTE>(x == 0 ? 0 : 128);  // transparency that the view leaves out
    return c;
}

std::string Encode(FREE_IMAGE_FORMAT format, int bpp, int flags = 0) {
    FIBITMAP* dib = FreeImage_Allocate(kWidth, kHeight, bpp);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            RGBQUAD c = ColourAt(x, y);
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

class ImagePreview : public testing::Test {
protected:
    void SetUp() override { UseProgramFolder(FreshDir("image")); }
    void TearDown() override { LeaveProgramFolder(); }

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
    int tolerance;  // a lossy format comes close, not exact
    int flags = 0;
};

class ImageFormats : public ImagePreview, public testing::WithParamInterface<FormatCase> {};

TEST_P(ImageFormats, ArriveWithTheirSizeAndPixels) {
    const FormatCase& c = GetParam();
    ASSERT_TRUE(Show(c.name, Encode(c.format, c.bpp, c.flags))) << testing::PrintToString(reports.lines);
    EXPECT_TRUE(panel.image->Visible);
    TBitmap* bitmap = panel.image->Picture->Bitmap;
    ASSERT_EQ(bitmap->Width, kWidth);
    ASSERT_EQ(bitmap->Height, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const RGBQUAD want = ColourAt(x, y);
            const TColor got = bitmap->Canvas->Pixels[x][y];
            EXPECT_NEAR(GetRValue(got), want.rgbRed, c.tolerance) << c.name << " x=" << x << " y=" << y;
            EXPECT_NEAR(GetGValue(got), want.rgbGreen, c.tolerance) << c.name << " x=" << x << " y=" << y;
            EXPECT_NEAR(GetBValue(got), want.rgbBlue, c.tolerance) << c.name << " x=" << x << " y=" << y;
        }
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageFormats,
                         testing::Values(FormatCase{"photo.png", FIF_PNG, 24, 0},
                                         FormatCase{"alpha.png", FIF_PNG, 32, 0},
                                         FormatCase{"PICTURE.BMP", FIF_BMP, 24, 0},
                                         FormatCase{"palette.bmp", FIF_BMP, 8, 0},
                                         FormatCase{"camera.jpg", FIF_JPEG, 24, 16, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444},
                                         FormatCase{"scan.tif", FIF_TIFF, 24, 0}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A BMP header that claims a picture of 100000 x 100000 pixels.
std::string HugeBmpHeader() {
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
    EXPECT_FALSE(Show(c.name, c.bytes));
    EXPECT_TRUE(reports.Has(PreviewText(c.message).str())) << testing::PrintToString(reports.lines);
    EXPECT_EQ(reports.lines.size(), 1u) << testing::PrintToString(reports.lines);
    EXPECT_TRUE(panel.image->Picture->Bitmap->Empty());
}

// The messages as the language file gives them.
constexpr int kUnknown = 82;
constexpr int kLoadFailed = 83;

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRefusals,
    testing::Values(
        RefusalCase{"TextAsPng", "notes.png", "This is plain text, not a picture.", kUnknown},
        RefusalCase{"EmptyBlock", "empty.gif", "", kUnknown},
        RefusalCase{"DamagedJpeg", "broken.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, '\0'),
                    kLoadFailed},
        RefusalCase{"TruncatedPng", "cut.png", Encode(FIF_PNG, 24).substr(0, 40), kLoadFailed},
        RefusalCase{"OversizedBmp", "huge.bmp", HugeBmpHeader(), kLoadFailed},
        // Not detected from the data, but the extension names a format: the
        // decoder is tried and fails, which is a different message.
        RefusalCase{"UndetectedTarga", "x.TARGA", std::string(4, '\0'), kLoadFailed},
        RefusalCase{"UndetectedWbmpUpperCase", "X.WBMP", std::string(1, '\0'), kLoadFailed}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImagePreview, FallbackExtensionsOnlyForUndetectedData) {
    // A real picture is recognised from its data whatever its name says.
    EXPECT_TRUE(Show("holiday.tga", Encode(FIF_PNG, 24)));
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

}  // namespace
