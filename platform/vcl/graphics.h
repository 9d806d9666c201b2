// Colours, fonts, canvases, bitmaps and icons of the class library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/classes.h"

namespace vcl {

// 0x00BBGGRR, as the class library and Windows store colours.
using TColor = int32_t;
constexpr TColor RGBColor(int r, int g, int b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMedGray = 0xA4A0A0;
// System colours: resolved by the peers to the platform's palette.
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor cl3DLight = static_cast<TColor>(0xFF000016);
constexpr TColor clHighlight = static_cast<TColor>(0xFF00000D);
constexpr TColor clHighlightText = static_cast<TColor>(0xFF00000E);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
// Resolves a system colour to a fixed RGB value (the standard Windows palette).
TColor ColorToRGB(TColor color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;

// A width and a height in pixels (a text's extent).
struct TSize {
    int cx = 0;
    int cy = 0;
};

// A font's settings as a plain value (what a custom-draw handler chose).
struct FontInfo {
    AnsiString Name;
    int Height = -11;
    TColor Color = 0;
    TFontStyles Style;
};

class TFont : public TPersistent {
public:
    AnsiString ClassName() const override { return "TFont"; }
    AnsiString Name = "Tahoma";
    // Negative: character height in pixels, as the forms store it.
    int Height = -11;
    TColor Color = clWindowText;
    TFontStyles Style;
    int GetSize() const;
    void SetSize(int points);
    Property<TFont, int, &TFont::GetSize, &TFont::SetSize> Size{this};
    void Assign(const TFont* other);
    FontInfo Info() const { return {Name, Height, Color, Style}; }
};

class TBrush : public TPersistent {
public:
    AnsiString ClassName() const override { return "TBrush"; }
    TColor Color = clWhite;
};

class TBitmap;

// A canvas draws into a bitmap; controls hand theirs to custom-draw handlers,
// which set Font and Brush for the item being drawn.
class TCanvas : public TPersistent {
public:
    TCanvas();
    explicit TCanvas(TBitmap* target);
    ~TCanvas() override;
    AnsiString ClassName() const override { return "TCanvas"; }

    std::unique_ptr<TFont> FontObject;
    std::unique_ptr<TBrush> BrushObject;
    TFont* const Font;
    TBrush* const Brush;

    struct PixelRef {
        TCanvas* canvas;
        int x, y;
        operator TColor() const;
        PixelRef& operator=(TColor color);
    };
    struct PixelColumn {
        TCanvas* canvas;
        int x;
        PixelRef operator[](int y) const { return {canvas, x, y}; }
    };
    struct PixelsAccess {
        TCanvas* canvas;
        PixelColumn operator[](int x) const { return {canvas, x}; }
    } Pixels{this};

    void FillRect(int left, int top, int right, int bottom);
    TBitmap* Target() const { return target_; }

private:
    TBitmap* target_ = nullptr;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// A 32-bit bitmap: rows top-down, pixels stored as B, G, R, A bytes.
class TBitmap : public TPersistent {
public:
    TBitmap();
    ~TBitmap() override;
    AnsiString ClassName() const override { return "TBitmap"; }

    int GetWidth() const { return width_; }
    void SetWidth(int width) { SetSize(width, height_); }
    int GetHeight() const { return height_; }
    void SetHeight(int height) { SetSize(width_, height); }
    Property<TBitmap, int, &TBitmap::GetWidth, &TBitmap::SetWidth> Width{this};
    Property<TBitmap, int, &TBitmap::GetHeight, &TBitmap::SetHeight> Height{this};
    TPixelFormat PixelFormat = pf32bit;
    bool Transparent = false;
    TColor TransparentColor = clWhite;

    void SetSize(int width, int height);
    uint8_t* ScanLine(int row);
    const uint8_t* ScanLine(int row) const;
    bool Empty() const { return width_ == 0 || height_ == 0; }
    void Assign(const TBitmap* other);
    // Copies a bottom-up or top-down pixel block (pitch bytes per row) of
    // 24 or 32 bits per pixel; other depths are refused (false).
    bool LoadFromBits(int width, int height, int bitsPerPixel, int pitch, const uint8_t* bits,
                      bool bottomUp);

    uint64_t Version() const { return version_; }
    void Touch() { ++version_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    std::unique_ptr<TCanvas> canvas_;
    uint64_t version_ = 0;

public:
    TCanvas* const Canvas;
};

// A 16 x 16 icon picture: colour pixels plus a mask (true = transparent).
class TIcon : public TPersistent {
public:
    AnsiString ClassName() const override { return "TIcon"; }
    TBitmap Image;
    std::vector<bool> Mask;
    // Name in the desktop icon theme, when the icon comes from there.
    AnsiString ThemeName;
    // The platform icon it was made from, if any.
    HICON Handle = nullptr;
    // Drawn half-way to white (deleted files), also when it comes from the theme.
    bool Faded = false;
};

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    AnsiString ClassName() const override { return "TPicture"; }

private:
    std::unique_ptr<TBitmap> bitmap_;

public:
    TBitmap* const Bitmap;
};

}  // namespace vcl

using vcl::FontInfo;
using vcl::TBitmap;
using vcl::TBrush;
using vcl::TCanvas;
using vcl::TColor;
using vcl::TFont;
using vcl::TFontStyles;
using vcl::TIcon;
using vcl::TPicture;
using vcl::TSize;
using enum vcl::TFontStyle;
using enum vcl::TPixelFormat;
using vcl::cl3DLight;
using vcl::clAqua;
using vcl::clBlack;
using vcl::clBlue;
using vcl::clBtnFace;
using vcl::clDefault;
using vcl::clFuchsia;
using vcl::clGray;
using vcl::clGreen;
using vcl::clHighlight;
using vcl::clHighlightText;
using vcl::clLime;
using vcl::clMaroon;
using vcl::clMedGray;
using vcl::clNavy;
using vcl::clNone;
using vcl::clOlive;
using vcl::clPurple;
using vcl::clRed;
using vcl::clSilver;
using vcl::clTeal;
using vcl::clWhite;
using vcl::clWindow;
using vcl::clWindowText;
using vcl::clYellow;
using vcl::ColorToRGB;
using vcl::GetBValue;
using vcl::GetGValue;
using vcl::GetRValue;
using vcl::RGBColor;
using vcl::TFontStyle;
using vcl::TPixelFormat;
