/*
 * Converts colours to plain RGB, maps font points to pixel heights, and gives each bitmap a canvas
 * that reads and writes its pixel buffer. A bitmap keeps width times height pixels of four bytes
 * each, blue, green, red and alpha, row by row from the top; the canvas's Pixels and FillRect
 * write into it, and each change calls Touch. A picture owns one bitmap.
 */
#include "platform/vcl/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vcl {

TColor ColorToRGB(TColor color) {
    switch (static_cast<uint32_t>(color)) {
        case 0xFF00000F:
            return RGBColor(240, 240, 240);  // button face
        case 0xFF000005:
            return RGBColor(255, 255, 255);  // window
        case 0xFF000008:
            return RGBColor(0, 0, 0);  // window text
        case 0xFF000016:
            return RGBColor(227, 227, 227);  // 3D light
        case 0xFF00000D:
            return RGBColor(0, 120, 215);  // highlight
        case 0xFF00000E:
            return RGBColor(255, 255, 255);  // highlight text
        default:
            break;
    }
    // clNone and clDefault become white; any other colour keeps only its low 24 bits, so system
    // colours not listed above lose their top byte.
    if (color == clNone || color == clDefault) return clWhite;
    return color & 0xFFFFFF;
}

// --- TFont ------------------------------------------------------------------------
int TFont::GetSize() const {
    // Height is in pixels at 96 per inch; a positive height includes the leading.
    return static_cast<int>(std::lround(std::abs(Height) * 72.0 / 96.0));
}

// A negative height excludes the leading; 12 points gives -16 pixels, and GetSize turns -16 back
// into 12.
void TFont::SetSize(int points) { Height = -static_cast<int>(std::lround(points * 96.0 / 72.0)); }

void TFont::Assign(const TFont* other) {
    if (!other || other == this) return;
    Name = other->Name;
    Height = other->Height;
    Color = other->Color;
    Style = other->Style;
}

// --- TCanvas --------------------------------------------------------------------------
TCanvas::TCanvas()
    : FontObject(std::make_unique<TFont>()),
      BrushObject(std::make_unique<TBrush>()),
      Font(FontObject.get()),
      Brush(BrushObject.get()) {}

TCanvas::TCanvas(TBitmap* target) : TCanvas() { target_ = target; }

TCanvas::~TCanvas() = default;

TCanvas::PixelRef::operator TColor() const {
    TBitmap* bmp = canvas->target_;
    // Reads outside the bitmap, or with no bitmap, give clNone.
    if (!bmp || x < 0 || y < 0 || x >= bmp->GetWidth() || y >= bmp->GetHeight()) return clNone;
    const uint8_t* p = bmp->ScanLine(y) + 4 * x;
    return RGBColor(p[2], p[1], p[0]);
}

TCanvas::PixelRef& TCanvas::PixelRef::operator=(TColor color) {
    TBitmap* bmp = canvas->target_;
    // Writes outside the bitmap are dropped; system colours are converted before storing, and
    // alpha is set opaque.
    if (!bmp || x < 0 || y < 0 || x >= bmp->GetWidth() || y >= bmp->GetHeight()) return *this;
    TColor rgb = ColorToRGB(color);
    uint8_t* p = bmp->ScanLine(y) + 4 * x;
    p[0] = static_cast<uint8_t>(GetBValue(rgb));
    p[1] = static_cast<uint8_t>(GetGValue(rgb));
    p[2] = static_cast<uint8_t>(GetRValue(rgb));
    p[3] = 0xFF;
    bmp->Touch();
    return *this;
}

// Right and bottom are exclusive and clipped to the bitmap: FillRect(-5, 0, 10, 10) on an 8 by 8
// bitmap fills columns 0 to 7 and rows 0 to 7.
void TCanvas::FillRect(int left, int top, int right, int bottom) {
    if (!target_) return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, target_->GetWidth());
    bottom = std::min(bottom, target_->GetHeight());
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) Pixels[x][y] = Brush->Color;
}

// --- TBitmap ----------------------------------------------------------------------------
TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(this)), Canvas(canvas_.get()) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size returns without calling Touch.
    if (width == width_ && height == height_) return;
    // A bitmap is bounded by what a picture control can show; refuse absurd sizes.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{1} << 28)) return;
    // New pixels start as 0xFF bytes, which is opaque white; the loop then keeps the top-left
    // overlap of the old image, row by row.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0xFF);
    for (int y = 0; y < std::min(height, height_); ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * width * 4],
                    &pixels_[static_cast<size_t>(y) * width_ * 4],
                    static_cast<size_t>(std::min(width, width_)) * 4);
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
    Touch();
}

uint8_t* TBitmap::ScanLine(int row) {
    // Rows outside 0 to height-1 give nullptr; callers index the row as 4 bytes per pixel up to
    // the width.
    if (row < 0 || row >= height_) return nullptr;
    return &pixels_[static_cast<size_t>(row) * static_cast<size_t>(width_) * 4];
}

const uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= height_) return nullptr;
    return &pixels_[static_cast<size_t>(row) * static_cast<size_t>(width_) * 4];
}

void TBitmap::Assign(const TBitmap* other) {
    if (!other || other == this) return;
    width_ = other->width_;
    height_ = other->height_;
    pixels_ = other->pixels_;
    PixelFormat = other->PixelFormat;
    Transparent = other->Transparent;
    TransparentColor = other->TransparentColor;
    Touch();
}

bool TBitmap::LoadFromBits(int width, int height, int bitsPerPixel, int pitch, const uint8_t* bits,
                           bool bottomUp) {
    if (!bits || width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return false;
    int bytesPerPixel = bitsPerPixel / 8;
    // Each source row must hold the whole width: 3 pixels at 24 bits need a pitch of at least 9.
    if (pitch < width * bytesPerPixel) return false;
    SetSize(width, height);
    // SetSize refuses oversized bitmaps without reporting it, so the size is checked again here.
    if (width_ != width || height_ != height) return false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src =
            bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) * static_cast<size_t>(pitch);
        uint8_t* dst = ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // The first three bytes are copied in order into the blue, green, red layout, so a
            // source in that order reads back with the right colours; a 32-bit source's fourth
            // byte is replaced by opaque alpha.
            dst[4 * x + 0] = src[bytesPerPixel * x + 0];
            dst[4 * x + 1] = src[bytesPerPixel * x + 1];
            dst[4 * x + 2] = src[bytesPerPixel * x + 2];
            dst[4 * x + 3] = 0xFF;
        }
    }
    Touch();
    return true;
}

// --- TPicture -------------------------------------------------------------------------------
TPicture::TPicture() : bitmap_(std::make_unique<TBitmap>()), Bitmap(bitmap_.get()) {}
TPicture::~TPicture() = default;

}  // namespace vcl
