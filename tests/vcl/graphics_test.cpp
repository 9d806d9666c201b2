/*
 * Tests TBitmap pixel access, loading raw bits, the size limit, image-list entries with their
 * masks, and the conversion between font size and height, all headless. Pixels are indexed [x][y],
 * and reads and writes outside the bitmap do nothing.
 */
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

using Graphics = VclTest;

TEST_F(Graphics, PixelsThroughTheCanvasAndOutside) {
    TBitmap bmp;
    bmp.Width = 4;
    bmp.Height = 3;
    bmp.Canvas->Pixels[1][2] = vcl::RGBColor(10, 20, 30);
    EXPECT_EQ(static_cast<TColor>(bmp.Canvas->Pixels[1][2]), vcl::RGBColor(10, 20, 30));
    // Pixels take four bytes each, blue first. Pixel x=1 starts at byte 4, so byte 4 holds blue 30
    // and byte 6 holds red 10.
    const uint8_t* row = bmp.ScanLine(2);
    EXPECT_EQ(row[4], 30);  // blue first
    EXPECT_EQ(row[6], 10);
    // Outside the picture: nothing written, nothing read.
    bmp.Canvas->Pixels[4][0] = clRed;
    bmp.Canvas->Pixels[-1][0] = clRed;
    EXPECT_EQ(static_cast<TColor>(bmp.Canvas->Pixels[0][3]), clNone);
    // Row 3 lies past a height of 3, so there is no scan line.
    EXPECT_EQ(bmp.ScanLine(3), nullptr);
}

TEST_F(Graphics, BottomUpBitsPutTheLastRowFirst) {
    // Two rows of two 32-bit pixels, stored bottom-up with a padded pitch.
    const uint8_t bits[] = {1, 2, 3, 0, 4,  5,  6,  0, 9, 9, 9, 9,   // bottom row
                            7, 8, 9, 0, 10, 11, 12, 0, 9, 9, 9, 9};  // top row
    TBitmap bmp;
    // Each 12-byte row holds two 4-byte pixels and 4 padding bytes. Bottom-up means the first
    // stored row is y=1, so pixel (0,0) reads bytes 7, 8, 9 of the second stored row, giving
    // RGB(9, 8, 7).
    ASSERT_TRUE(bmp.LoadFromBits(2, 2, 32, 12, bits, true));
    EXPECT_EQ(static_cast<TColor>(bmp.Canvas->Pixels[0][0]), vcl::RGBColor(9, 8, 7));
    EXPECT_EQ(static_cast<TColor>(bmp.Canvas->Pixels[1][1]), vcl::RGBColor(6, 5, 4));
    struct Bad {
        int width, height, bpp, pitch;
    };
    // Each is refused: an 8-bit depth, a pitch of 7 below the 8 bytes two pixels need, a zero
    // width and a negative height. Null bits are refused below.
    for (Bad b : {Bad{2, 2, 8, 12}, Bad{2, 2, 32, 7}, Bad{0, 2, 32, 12}, Bad{2, -1, 32, 12}})
        EXPECT_FALSE(bmp.LoadFromBits(b.width, b.height, b.bpp, b.pitch, bits, true));
    EXPECT_FALSE(bmp.LoadFromBits(2, 2, 32, 12, nullptr, true));
}

TEST_F(Graphics, AbsurdBitmapSizesAreRefused) {
    TBitmap bmp;
    // 2^20 by 2^20 is about 10^12 pixels; the request is refused and the bitmap stays empty.
    bmp.SetSize(1 << 20, 1 << 20);
    EXPECT_TRUE(bmp.Empty());
}

TEST_F(Graphics, ImageListEntriesAndMasks) {
    TImageList list(nullptr);
    TBitmap pic;
    pic.SetSize(16, 16);  // white
    pic.Canvas->Brush->Color = clRed;
    pic.Canvas->FillRect(4, 4, 8, 8);
    EXPECT_EQ(list.AddMasked(&pic, clWhite), 0);
    const auto* entry = list.GetEntry(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->mask[0]);            // white corner: transparent
    // Index 5*16+5 is pixel (5,5), inside the red square filled from 4 to 8.
    EXPECT_FALSE(entry->mask[5 * 16 + 5]);  // red square: drawn
    TIcon icon;
    icon.ThemeName = "folder";
    icon.Faded = true;
    EXPECT_EQ(list.AddIcon(&icon), 1);
    EXPECT_EQ(list.AddThemeIcon("drive-harddisk", &pic), 2);
    EXPECT_EQ(list.Count, 3);
    EXPECT_TRUE(list.GetEntry(1)->faded);
    // There are three entries, indices 0 to 2, so 3 and -1 give null.
    EXPECT_EQ(list.GetEntry(3), nullptr);
    EXPECT_EQ(list.GetEntry(-1), nullptr);
    TBitmap copy;
    EXPECT_TRUE(list.GetBitmap(0, &copy));
    EXPECT_EQ(copy.Width, 16);
}

TEST_F(Graphics, FontSizeAndHeight) {
    TFont font;
    font.Height = -11;
    // The expectations match a conversion at 96 pixels per inch: 11 × 72 / 96 = 8.25 gives Size 8,
    // and 9 × 96 / 72 = 12 gives Height -12.
    EXPECT_EQ(font.Size, 8);
    font.Size = 9;
    EXPECT_EQ(font.Height, -12);
}

}  // namespace
