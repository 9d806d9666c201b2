// The picture preview: FreeImage decodes the data block from memory and the
// picture is copied into the view's 32-bit bitmap. A file's content is never
// trusted: the picture's size is read from its header and checked against a
// limit before it is decoded (a picture whose size cannot be told is not
// decoded) and again before the bitmap is filled, and the row pitch is checked before a row is
// read. Decoders read through a bounded reader (see PaddedReader) rather than FreeImage's own
// memory stream, because some of them spin forever on data that end early.
#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/preview/picture_size.h"
#include "app/preview/player.h"
#include "app/preview/preview_texts.h"
#include "core/tavro/errors/report.h"

namespace {

// A picture view shows at most this much: 8192 x 8192 pixels, 256 MiB at 4
// bytes a pixel, and no side longer than 65536 pixels.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
constexpr unsigned kMaxSide = 65536;

struct MemoryClose {
    void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};
struct BitmapUnload {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using MemoryPtr = std::unique_ptr<FIMEMORY, MemoryClose>;
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapUnload>;

// Reads the block for a decoder. Past its end the reader hands out zero
// bytes, up to kPadding of them, and then fails every read: a decoder that
// keeps a stale byte after a failed read (one of them loops on a continuation
// bit that way) sees a zero instead, and a decoder that reads until a read
// fails still comes to an end.
constexpr uint64_t kPadding = 64 * 1024;

struct PaddedReader {
    const BYTE* data;
    uint64_t size;
    uint64_t pos = 0;

    static PaddedReader* From(fi_handle handle) { return static_cast<PaddedReader*>(handle); }

    static unsigned DLL_CALLCONV Read(void* buffer, unsigned itemSize, unsigned count,
                                      fi_handle handle) {
        PaddedReader& r = *From(handle);
        if (itemSize == 0 || count == 0) return 0;
        const uint64_t end = r.size + kPadding;
        const uint64_t available = r.pos < end ? end - r.pos : 0;
        const uint64_t items = std::min<uint64_t>(count, available / itemSize);
        const uint64_t bytes = items * itemSize;
        auto* out = static_cast<BYTE*>(buffer);
        const uint64_t real = r.pos < r.size ? std::min(bytes, r.size - r.pos) : 0;
        if (real) std::memcpy(out, r.data + r.pos, real);
        if (bytes > real) std::memset(out + real, 0, bytes - real);
        r.pos += bytes;
        return static_cast<unsigned>(items);
    }

    static unsigned DLL_CALLCONV Write(void*, unsigned, unsigned, fi_handle) { return 0; }

    static int DLL_CALLCONV Seek(fi_handle handle, long offset, int origin) {
        PaddedReader& r = *From(handle);
        int64_t base = 0;
        if (origin == SEEK_CUR)
            base = static_cast<int64_t>(r.pos);
        else if (origin == SEEK_END)
            base = static_cast<int64_t>(r.size);
        else if (origin != SEEK_SET)
            return -1;
        const int64_t target = base + offset;
        if (target < 0 || static_cast<uint64_t>(target) > r.size + kPadding) return -1;
        r.pos = static_cast<uint64_t>(target);
        return 0;
    }

    static long DLL_CALLCONV Tell(fi_handle handle) { return static_cast<long>(From(handle)->pos); }

    static FreeImageIO Io() {
        FreeImageIO io;
        io.read_proc = Read;
        io.write_proc = Write;
        io.seek_proc = Seek;
        io.tell_proc = Tell;
        return io;
    }
};

FIBITMAP* Load(FREE_IMAGE_FORMAT format, const void* data, uint64_t size, int flags) {
    PaddedReader reader{static_cast<const BYTE*>(data), size};
    FreeImageIO io = PaddedReader::Io();
    return FreeImage_LoadFromHandle(format, &io, &reader, flags);
}

bool WithinLimits(unsigned width, unsigned height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           uint64_t{width} * height <= kMaxPixels;
}

// Formats FreeImage cannot tell from the data, by the upper-cased extension.
FREE_IMAGE_FORMAT FallbackFormat(const AnsiString& upperExt) {
    const std::string& e = upperExt.str();
    if (e == ".TGA" || e == ".TARGA") return FIF_TARGA;
    if (e == ".MNG") return FIF_MNG;
    if (e == ".PCD") return FIF_PCD;
    if (e == ".WBMP") return FIF_WBMP;
    if (e == ".CUT") return FIF_CUT;
    return FIF_UNKNOWN;
}

enum class Fit { Fits, TooLarge, Unknown };

// Whether the decoded picture fits the limits, told from its header before
// anything is decoded (a decoder allocates the whole picture first). A
// picture whose size cannot be told is not decoded.
Fit PictureFits(FREE_IMAGE_FORMAT format, const void* data, uint64_t size) {
    std::optional<PictureSize> measured;
    if (FreeImage_FIFSupportsNoPixels(format)) {
        BitmapPtr header(Load(format, data, size, FIF_LOAD_NOPIXELS));
        if (header)
            measured =
                PictureSize{FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()),
                            FreeImage_GetBPP(header.get())};
    } else {
        measured = MeasurePictureHeader(format, static_cast<const uint8_t*>(data), size);
    }
    if (!measured) return Fit::Unknown;
    const uint64_t pixels = measured->Width * measured->Height;
    const uint64_t bytesPerPixel = std::max(measured->BitsPerPixel, 32u) / 8;
    const bool fits = measured->Width > 0 && measured->Height > 0 && measured->Width <= kMaxSide &&
                      measured->Height <= kMaxSide && pixels <= kMaxPixels &&
                      pixels * bytesPerPixel <= kMaxPixels * 4;
    return fits ? Fit::Fits : Fit::TooLarge;
}

// The decoded picture as 32-bit BGRA rows (a new bitmap, or none).
BitmapPtr To32Bits(FIBITMAP* dib) {
    switch (FreeImage_GetImageType(dib)) {
        case FIT_BITMAP:
        case FIT_RGB16:
        case FIT_RGBA16:
            return BitmapPtr(FreeImage_ConvertTo32Bits(dib));
        case FIT_RGBF:
        case FIT_RGBAF: {
            BitmapPtr mapped(FreeImage_ToneMapping(dib, FITMO_DRAGO03));
            return mapped ? BitmapPtr(FreeImage_ConvertTo32Bits(mapped.get())) : nullptr;
        }
        default: {
            BitmapPtr standard(FreeImage_ConvertToStandardType(dib, TRUE));
            return standard ? BitmapPtr(FreeImage_ConvertTo32Bits(standard.get())) : nullptr;
        }
    }
}

// Copies the picture into the view's bitmap: decoded rows are stored bottom
// up, and the fourth byte of a pixel is not shown.
bool CopyInto(FIBITMAP* dib, TBitmap* bitmap) {
    const unsigned width = FreeImage_GetWidth(dib);
    const unsigned height = FreeImage_GetHeight(dib);
    const unsigned pitch = FreeImage_GetPitch(dib);
    const BYTE* bits = FreeImage_GetBits(dib);
    if (!bits || FreeImage_GetBPP(dib) != 32 || !WithinLimits(width, height) || pitch / 4 < width)
        return false;
    bitmap->SetSize(static_cast<int>(width), static_cast<int>(height));
    if (bitmap->GetWidth() != static_cast<int>(width) ||
        bitmap->GetHeight() != static_cast<int>(height))
        return false;
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* src = bits + static_cast<size_t>(y) * pitch;
        uint8_t* dst = bitmap->ScanLine(static_cast<int>(height - 1 - y));
        for (unsigned x = 0; x < width; ++x) {
            dst[4 * x + 0] = src[4 * x + FI_RGBA_BLUE];
            dst[4 * x + 1] = src[4 * x + FI_RGBA_GREEN];
            dst[4 * x + 2] = src[4 * x + FI_RGBA_RED];
            dst[4 * x + 3] = 0xFF;
        }
    }
    bitmap->Touch();
    return true;
}

bool Draw(FIBITMAP* dib, TImage* view) {
    if (!view) return false;
    if (!WithinLimits(FreeImage_GetWidth(dib), FreeImage_GetHeight(dib))) return false;
    if (FreeImage_GetImageType(dib) == FIT_BITMAP && FreeImage_GetBPP(dib) == 32)
        return CopyInto(dib, view->Picture->Bitmap);
    BitmapPtr converted = To32Bits(dib);
    return converted && CopyInto(converted.get(), view->Picture->Bitmap);
}

}  // namespace

bool TPlayer::Preview_Image(void* data, uint64_t size, TImage* view, HWND window) {
    // FreeImage's memory interface takes an int size.
    if (!data || size > INT32_MAX) {
        ReportError(this, PreviewText(kTextImageLoadFailed));
        return false;
    }
    MemoryPtr stream(FreeImage_OpenMemory(static_cast<BYTE*>(data), static_cast<DWORD>(size)));
    if (!stream) {
        ReportError(this, PreviewText(kTextImageLoadFailed));
        return false;
    }
    FREE_IMAGE_FORMAT format =
        FreeImage_GetFileTypeFromMemory(stream.get(), static_cast<int>(size));
    if (format == FIF_UNKNOWN) {
        format = FallbackFormat(FileExt.UpperCase());
        if (format == FIF_UNKNOWN) {
            ReportError(this, PreviewText(kTextUnknownImageType));
            return false;
        }
    }
    BitmapPtr dib;
    try {
        const Fit fit =
            FreeImage_FIFSupportsReading(format) ? PictureFits(format, data, size) : Fit::Unknown;
        if (fit == Fit::TooLarge) {
            ReportError(this, PreviewText(kTextPictureTooLarge));
            return false;
        }
        if (fit == Fit::Fits) dib.reset(Load(format, data, size, 0));
    } catch (...) {
        dib.reset();
    }
    if (!dib || !FreeImage_HasPixels(dib.get())) {
        ReportError(this, PreviewText(kTextImageLoadFailed));
        return false;
    }
    bool drawn = false;
    try {
        drawn = Draw(dib.get(), view);
    } catch (...) {
        drawn = false;
    }
    if (!drawn) {
        ReportError(this, PreviewText(kTextImageDrawFailed));
        return false;
    }
    view->Show();
    return true;
}
