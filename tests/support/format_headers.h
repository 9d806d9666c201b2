// Headers of the formats of the default database, written byte by byte after
// the formats' published layouts, for the tests of its scripts. Each builder
// makes a valid header from its arguments; the tests change one thing at a
// time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace formatheaders {

using Bytes = std::vector<uint8_t>;

// A header of `size` zero bytes that starts with the signature.
inline Bytes Head(std::initializer_list<uint8_t> signature, size_t size = 512) {
    Bytes b(size, 0);
    std::copy(signature.begin(), signature.end(), b.begin());
    return b;
}
inline void Le(Bytes& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Be(Bytes& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}
inline void Text(Bytes& b, size_t at, const std::string& t) {
    std::memcpy(b.data() + at, t.data(), t.size());
}
inline uint64_t GetLe(const Bytes& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}
inline uint64_t GetBe(const Bytes& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

inline Bytes Bmp(uint32_t fileSize, uint32_t header, uint32_t reserved = 0, uint16_t planes = 1,
                 uint32_t pixels = 0) {
    Bytes b = Head({'B', 'M'});
    Le(b, 2, fileSize, 4);
    Le(b, 6, reserved, 4);
    Le(b, 10, pixels ? pixels : 14 + header, 4);
    Le(b, 14, header, 4);
    Le(b, header == 12 ? 22 : 26, planes, 2);
    return b;
}

// A GIF whose block after the logical screen (and colour table) starts with `next`.
inline Bytes Gif(char version, uint8_t packed, uint8_t next) {
    Bytes b = Head({'G', 'I', 'F', '8', 0, 'a'}, 1024);
    b[4] = static_cast<uint8_t>(version);
    Le(b, 6, 100, 2);
    Le(b, 8, 80, 2);
    b[10] = packed;
    b[13 + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0)] = next;
    return b;
}

// A sector that starts with the text.
inline Bytes TextSector(const std::string& text) {
    Bytes b = Head({});
    Text(b, 0, text);
    return b;
}

inline Bytes Ole(uint16_t major, uint16_t shift, uint16_t order = 0xFFFE, uint32_t cutoff = 4096) {
    Bytes b = Head({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
    Le(b, 24, 0x3E, 2);
    Le(b, 26, major, 2);
    Le(b, 28, order, 2);
    Le(b, 30, shift, 2);
    Le(b, 32, 6, 2);
    Le(b, 56, cutoff, 4);
    return b;
}

inline Bytes SevenZip(uint8_t minor, uint64_t nextOffset, uint64_t nextSize) {
    Bytes b = Head({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0});
    b[7] = minor;
    Le(b, 8, 0x12345678, 4);  // the start header's CRC, not checked
    Le(b, 12, nextOffset, 8);
    Le(b, 20, nextSize, 8);
    Le(b, 28, 0x9ABCDEF0, 4);
    return b;
}

inline Bytes Rar4(uint8_t type, uint16_t flags, uint16_t size) {
    Bytes b = Head({'R', 'a', 'r', '!', 0x1A, 0x07, 0x00});
    b[9] = type;
    Le(b, 10, flags, 2);
    Le(b, 12, size, 2);
    return b;
}
inline Bytes Rar5(uint8_t size, uint8_t type) {
    Bytes b = Head({'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00});
    Le(b, 8, 0xCAFEF00D, 4);
    b[12] = size;
    b[13] = type;
    return b;
}

inline Bytes Id3(uint8_t major, uint8_t revision, uint8_t flags, uint32_t sizeBytes) {
    Bytes b = Head({'I', 'D', '3', major, revision, flags});
    Be(b, 6, sizeBytes, 4);
    return b;
}

inline Bytes Riff(uint32_t riffSize, const char form[4], const char first[4] = "fmt ") {
    Bytes b = Head({'R', 'I', 'F', 'F'});
    Le(b, 4, riffSize, 4);
    Text(b, 8, std::string(form, 4));
    Text(b, 12, std::string(first, 4));
    return b;
}

// The first segment: its marker, length and identifier; a short segment is
// followed by the marker byte `next`.
inline Bytes Jpeg(uint8_t marker, uint16_t length, uint8_t next,
                  const std::string& identifier = "") {
    Bytes b = Head({0xFF, 0xD8, 0xFF, marker});
    Be(b, 4, length, 2);
    Text(b, 6, identifier);
    if (4u + length + 1 < b.size()) {
        b[4 + length] = 0xFF;
        b[5 + length] = next;
    }
    return b;
}

inline Bytes Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour,
                 uint8_t interlace = 0, uint32_t length = 13, const char* type = "IHDR") {
    Bytes b = Head({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    Be(b, 8, length, 4);
    Text(b, 12, type);
    Be(b, 16, width, 4);
    Be(b, 20, height, 4);
    b[24] = depth;
    b[25] = colour;
    b[28] = interlace;
    return b;
}

inline Bytes Zip(uint16_t version, uint16_t flags, uint16_t method, uint16_t nameLength) {
    Bytes b = Head({'P', 'K', 3, 4});
    Le(b, 4, version, 2);
    Le(b, 6, flags, 2);
    Le(b, 8, method, 2);
    Le(b, 26, nameLength, 2);
    return b;
}

struct Section {
    uint32_t rawOffset, rawSize;
};
// A program with its headers at `lfanew`: optional header of a 32-bit
// (0x10B) or 64-bit (0x20B) image, then the section table.
inline Bytes Pe(uint16_t magic, const std::vector<Section>& sections, uint32_t lfanew = 0x80,
                uint32_t signature = 0x4550) {
    Bytes b = Head({'M', 'Z'}, 4096 + 1024);
    Le(b, 60, lfanew, 4);
    if (lfanew + 24u > b.size()) return b;
    const uint16_t optional = magic == 0x20B ? 240 : 224;
    Le(b, lfanew, signature, 4);
    Le(b, lfanew + 4, magic == 0x20B ? 0x8664 : 0x14C, 2);
    Le(b, lfanew + 6, sections.size(), 2);
    Le(b, lfanew + 20, optional, 2);
    Le(b, lfanew + 24, magic, 2);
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
inline Bytes Elf(uint8_t cls, uint8_t order, uint64_t shoff, uint16_t shnum, uint16_t shentsize) {
    Bytes b = Head({0x7F, 'E', 'L', 'F', cls, order, 1, 0});
    auto put = [&](size_t at, uint64_t v, int bytes) {
        order == 2 ? Be(b, at, v, bytes) : Le(b, at, v, bytes);
    };
    const bool wide = cls == 2;
    put(16, 2, 2);  // an executable
    put(18, wide ? 62 : 3, 2);
    put(20, 1, 4);
    put(wide ? 40 : 32, shoff, wide ? 8 : 4);
    put(wide ? 52 : 40, wide ? 64 : 52, 2);
    put(wide ? 58 : 46, shentsize, 2);
    put(wide ? 60 : 48, shnum, 2);
    return b;
}

}  // namespace formatheaders
