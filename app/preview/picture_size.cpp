// Header readers for the picture formats whose decoders cannot stop after the
// header. Every offset is checked against the block before it is read.
#include "app/preview/picture_size.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "layout/le.h"

namespace {

struct Bytes {
    const uint8_t* data;
    uint64_t size;

    bool Has(uint64_t at, uint64_t count) const { return at <= size && count <= size - at; }
    uint32_t Le16(uint64_t at) const { return layout::Le16(data + at); }
    uint32_t Be16(uint64_t at) const { return data[at] << 8 | data[at + 1]; }
    uint32_t Le32(uint64_t at) const { return layout::Le32(data + at); }
    uint32_t Be32(uint64_t at) const { return Be16(at) << 16 | Be16(at + 2); }
    bool Is(uint64_t at, std::string_view text) const {
        return Has(at, text.size()) && std::memcmp(data + at, text.data(), text.size()) == 0;
    }
};

PictureSize Larger(const PictureSize& a, uint64_t width, uint64_t height, unsigned bits) {
    return {std::max(a.Width, width), std::max(a.Height, height), std::max(a.BitsPerPixel, bits)};
}

// The logical screen and every frame descriptor up to the first frame.
std::optional<PictureSize> Gif(const Bytes& b) {
    if (!b.Is(0, "GIF8") || !b.Has(0, 13)) return std::nullopt;
    PictureSize size{b.Le16(6), b.Le16(8), 8};
    const uint8_t flags = b.data[10];
    uint64_t at = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
    while (b.Has(at, 1)) {
        const uint8_t kind = b.data[at];
        if (kind == 0x2C) {  // the first frame: the decoder allocates it
            if (!b.Has(at, 10)) return std::nullopt;
            return Larger(size, b.Le16(at + 1) + b.Le16(at + 5), b.Le16(at + 3) + b.Le16(at + 7),
                          8);
        }
        if (kind != 0x21) break;  // the trailer, or damage
        at += 2;
        while (b.Has(at, 1) && b.data[at] != 0) at += 1 + b.data[at];
        ++at;
    }
    return size;
}

// A multi-byte integer of seven bits a byte; at most five bytes.
std::optional<uint64_t> WbmpNumber(const Bytes& b, uint64_t& at) {
    uint64_t value = 0;
    for (int i = 0; i < 5 && b.Has(at, 1); ++i) {
        const uint8_t byte = b.data[at++];
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) return value;
    }
    return std::nullopt;
}

std::optional<PictureSize> Wbmp(const Bytes& b) {
    uint64_t at = 0;
    const std::optional<uint64_t> type = WbmpNumber(b, at);
    if (!type || *type != 0 || !b.Has(at, 1)) return std::nullopt;
    if (b.data[at++] & 0x80) {  // extension headers, each byte flagged until the last
        uint8_t more = 0x80;
        for (int i = 0; (more & 0x80) && i < 64; ++i) {
            if (!b.Has(at, 1)) return std::nullopt;
            more = b.data[at++];
        }
        if (more & 0x80) return std::nullopt;
    }
    const std::optional<uint64_t> width = WbmpNumber(b, at);
    const std::optional<uint64_t> height = width ? WbmpNumber(b, at) : std::nullopt;
    if (!height) return std::nullopt;
    return PictureSize{*width, *height, 8};
}

// "#define <name>_width <n>" and "_height" near the start of the text.
std::optional<PictureSize> Xbm(const Bytes& b) {
    const std::string_view text(reinterpret_cast<const char*>(b.data),
                                std::min<uint64_t>(b.size, 64 * 1024));
    std::optional<uint64_t> width, height;
    for (size_t at = text.find("#define"); at != std::string_view::npos;
         at = text.find("#define", at + 1)) {
        const size_t end = text.find('\n', at);
        const std::string_view line =
            text.substr(at, end == std::string_view::npos ? end : end - at);
        const size_t digits = line.find_last_not_of("0123456789 \t\r");
        if (digits == std::string_view::npos || digits + 1 >= line.size()) continue;
        const std::string_view name = line.substr(0, digits + 1);
        uint64_t value = 0;
        for (char c : line.substr(digits + 1))
            if (c >= '0' && c <= '9')
                value = std::min<uint64_t>(value * 10 + (c - '0'), UINT32_MAX);
        if (name.ends_with("_width")) width = value;
        if (name.ends_with("_height")) height = value;
    }
    if (!width || !height) return std::nullopt;
    return PictureSize{*width, *height, 8};
}

std::optional<PictureSize> Dds(const Bytes& b) {
    if (!b.Is(0, "DDS ") || !b.Has(0, 20)) return std::nullopt;
    return PictureSize{b.Le32(16), b.Le32(12), 32};
}

std::optional<PictureSize> Sgi(const Bytes& b) {
    if (!b.Has(0, 12) || b.Be16(0) != 474) return std::nullopt;
    const unsigned bytesPerChannel = b.data[3];
    const unsigned channels = b.Be16(10);
    // The decoder keeps a table of every row of every channel: channels are bounded too.
    if (bytesPerChannel < 1 || bytesPerChannel > 2 || channels < 1 || channels > 4)
        return std::nullopt;
    return PictureSize{b.Be16(6), b.Be16(8), std::max(32u, 8 * bytesPerChannel * channels)};
}

// The BMHD chunk of an ILBM or PBM picture.
std::optional<PictureSize> Iff(const Bytes& b) {
    if (!b.Is(0, "FORM") || !(b.Is(8, "ILBM") || b.Is(8, "PBM "))) return std::nullopt;
    for (uint64_t at = 12; b.Has(at, 8);) {
        const uint64_t length = b.Be32(at + 4);
        if (b.Is(at, "BMHD")) {
            if (length < 20 || !b.Has(at + 8, 20)) return std::nullopt;
            const unsigned planes = b.data[at + 16];
            if (planes > 32) return std::nullopt;
            return PictureSize{b.Be16(at + 8), b.Be16(at + 10), 32};
        }
        if (!b.Has(at + 8, length)) return std::nullopt;
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

// Every header chunk of the stream: the MNG frame and each embedded picture.
std::optional<PictureSize> Mng(const Bytes& b) {
    if (!b.Is(0, "\x8AMNG\r\n\x1A\n")) return std::nullopt;
    std::optional<PictureSize> size;
    for (uint64_t at = 8; b.Has(at, 12);) {
        const uint64_t length = b.Be32(at);
        if (!b.Has(at + 8, length + 4)) break;
        const bool header = b.Is(at + 4, "MHDR") || b.Is(at + 4, "IHDR") || b.Is(at + 4, "JHDR");
        if (header && length >= 8) {
            const unsigned bits =
                b.Is(at + 4, "IHDR") && length >= 9 && b.data[at + 16] == 16 ? 64 : 32;
            size =
                Larger(size.value_or(PictureSize{0, 0, 32}), b.Be32(at + 8), b.Be32(at + 12), bits);
        }
        at += 12 + length;
    }
    return size;
}

}  // namespace

std::optional<PictureSize> MeasurePictureHeader(FREE_IMAGE_FORMAT format, const uint8_t* data,
                                                uint64_t size) {
    if (data == nullptr) return std::nullopt;
    const Bytes bytes{data, size};
    switch (format) {
        case FIF_GIF:
            return Gif(bytes);
        case FIF_WBMP:
            return Wbmp(bytes);
        case FIF_XBM:
            return Xbm(bytes);
        case FIF_DDS:
            return Dds(bytes);
        case FIF_SGI:
            return Sgi(bytes);
        case FIF_IFF:
            return Iff(bytes);
        case FIF_MNG:
            return Mng(bytes);
        case FIF_KOALA:
            return PictureSize{320, 200, 32};  // the format has one size
        default:
            return std::nullopt;  // J2K, JP2, PICT and the rest: not measured, not decoded
    }
}
