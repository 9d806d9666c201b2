/*
 * Tests NtLznt1Decode, which unpacks LZNT1 chunks, against the test encoder ntfstest::Lznt1Encode
 * and against hand-built chunks. In the round-trip cases, patterned data is encoded, decoded and
 * compared, and the zero padding up to the 4096-byte block is checked. The edge cases feed crafted
 * chunk headers and expect 0 or -1. Further tests check four things: how a token's split between
 * distance and length bits moves with the output position, overlapping copies, random streams
 * built beside the bytes they should give, and how chunks sit in 4096-byte blocks in the
 * destination.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "disk/ntfs/lznt1.h"
#include "tests/support/lznt1_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, int kind) {
    Bytes b(n);
    // The fixed seed makes every pattern, random ones included, the same on each run.
    std::mt19937 rng(42);
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
            case 0:
                b[i] = 0;
                break;
            case 1:
                // Indexes the 16 characters of the literal and never reaches its terminator.
                b[i] = "recovered text, "[i % 16];
                break;
            case 2:
                b[i] = uint8_t(rng());
                break;  // incompressible
            case 3:
                // First half random, second half a period-7 cycle, so the encoder meets both kinds
                // in one stream.
                b[i] = uint8_t(i < n / 2 ? rng() : i % 7);
                break;  // mixed
            default:
                b[i] = uint8_t((i * i) >> 5);
                break;
        }
    }
    return b;
}

struct RoundTrip {
    const char* label;
    size_t size;
    int kind;
};

class Lznt1RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Lznt1RoundTrip, DecodesWhatTheEncoderWrote) {
    const Bytes data = Pattern(GetParam().size, GetParam().kind);
    const Bytes packed = ntfstest::Lznt1Encode(data);
    const size_t unit = 65536;
    // Filling with 0xCC lets the padding check below tell bytes the decoder wrote as zero from
    // bytes it left alone.
    Bytes out(unit, 0xCC);
    ASSERT_EQ(NtLznt1Decode(out.data(), unit, packed.data(), packed.size()), 0);
    EXPECT_EQ(0, std::memcmp(out.data(), data.data(), data.size()));
    // A short last chunk is padded with zeros to its 4096-byte block.
    const size_t blockEnd = (data.size() + 4095) / 4096 * 4096;
    // For "mixed", 40000 bytes give blockEnd 40960, so 960 padding bytes are checked. For 65536
    // the loop does nothing.
    for (size_t i = data.size(); i < blockEnd; ++i) ASSERT_EQ(out[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, Lznt1RoundTrip,
                         testing::Values(RoundTrip{"zeros", 65536, 0}, RoundTrip{"text", 65536, 1},
                                         RoundTrip{"random", 16384, 2},
                                         RoundTrip{"mixed", 40000, 3},
                                         RoundTrip{"squares", 12288, 4}, RoundTrip{"short", 100, 1},
                                         RoundTrip{"one_byte", 1, 2}),
                         [](const auto& test) { return std::string(test.param.label); });

Bytes Chunk(uint16_t header, const Bytes& data) {
    // The header is stored little-endian. In these tests its low 12 bits hold the chunk's data
    // size minus one, and 0xB000 marks a compressed chunk.
    Bytes c{uint8_t(header), uint8_t(header >> 8)};
    c.insert(c.end(), data.begin(), data.end());
    return c;
}

struct BadCase {
    const char* label;
    Bytes source;
    size_t destination;
    int expected;
};

std::vector<BadCase> Cases() {
    std::vector<BadCase> v;
    // With no 0xB000 flag the chunk is stored raw. A low field of 0xFFE claims 4095 bytes, which
    // is rejected, while 0xFFF (4096 bytes) on the next line is accepted.
    v.push_back({"raw_4095", Chunk(0x3FFE, Bytes(4095, 7)), 8192, -1});
    v.push_back({"raw_4096", Chunk(0x3FFF, Bytes(4096, 7)), 8192, 0});
    // The header claims 3 bytes, a tag of 0x01 and token 0x0000, so the first item is a
    // back-reference made before any byte exists.
    v.push_back({"backref_first", Chunk(0xB002, {0x01, 0x00, 0x00, 0x00, 0x00}), 4096, -1});
    v.push_back({"three_bytes_left", {0x01, 0x00, 0x41}, 4096, -1});
    // A zero header ends decoding with success even though bytes follow it.
    v.push_back({"zero_header", {0x00, 0x00, 0xFF, 0xFF}, 4096, 0});
    v.push_back({"empty_source", {}, 4096, 0});
    // The single literal 'A' is padded to a whole 4096-byte block, which a 4095-byte destination
    // cannot hold.
    v.push_back({"destination_short", Chunk(0xB001, {0x00, 0x41, 0x42, 0x43}), 4095, -1});
    // Literal 'A', then a back-reference reaching two bytes back.
    v.push_back({"distance_past_start", Chunk(0xB003, {0x02, 0x41, 0x00, 0x10}), 4096, -1});
    // Chunk claims more data than the source holds.
    v.push_back({"chunk_past_source", Chunk(0xB010, {0x00, 0x41, 0x42, 0x43}), 4096, -1});
    // A back-reference split by the chunk's end.
    v.push_back({"token_cut", Chunk(0xB002, {0x02, 0x41, 0x00, 0x00, 0x00}), 4096, -1});
    return v;
}

class Lznt1Edges : public testing::TestWithParam<BadCase> {};

TEST_P(Lznt1Edges, Result) {
    const BadCase& c = GetParam();
    Bytes out(c.destination, 0xEE);
    EXPECT_EQ(NtLznt1Decode(out.data(), out.size(), c.source.data(), c.source.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Lznt1Edges, testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.label); });

// Builds a compressed chunk of n literals ('a'..) followed by one token.
Bytes LiteralsThenToken(size_t n, uint16_t token) {
    Bytes body;
    size_t i = 0;
    while (i < n) {
        body.push_back(0);
        for (int bit = 0; bit < 8 && i < n; ++bit) body.push_back(uint8_t('a' + i++ % 26));
    }
    // The token's flag is bit n%8 of the last tag. When n is a multiple of 8, a fresh tag 0x01 is
    // needed. Otherwise the last tag sits at (n/8)*9, since each full group takes 9 bytes: for
    // n=17 the tags are at 0, 9 and 18, and bit 1 of the tag at 18 is set.
    if (n % 8 == 0)
        body.push_back(0x01);
    else
        body[(n / 8) * 9] |= uint8_t(1u << (n % 8));
    body.push_back(uint8_t(token));
    body.push_back(uint8_t(token >> 8));
    return Chunk(uint16_t(0xB000 | (body.size() - 1)), body);
}

TEST(Lznt1, DistanceAndLengthSplitMovesWithPosition) {
    Bytes out(4096);
    // At 16 bytes produced: 4 distance bits, 12 length bits; distance 16 is the farthest.
    Bytes src = LiteralsThenToken(16, uint16_t((15u << 12) | 0));
    ASSERT_EQ(NtLznt1Decode(out.data(), out.size(), src.data(), src.size()), 0);
    // Length field 0 means 3 bytes, so out[16..18] must equal out[0..2].
    EXPECT_EQ(0, std::memcmp(out.data() + 16, out.data(), 3));
    // At 17 bytes: 5 distance bits; distance 17 reaches the first byte.
    src = LiteralsThenToken(17, uint16_t((16u << 11) | 1));
    ASSERT_EQ(NtLznt1Decode(out.data(), out.size(), src.data(), src.size()), 0);
    // Distance field 16 gives distance 17 and length field 1 gives 4 bytes, copied from out[0..3].
    EXPECT_EQ(0, std::memcmp(out.data() + 17, out.data(), 4));
    // Length beyond the chunk's 4096 bytes: 16 + 4095 + 3 > 4096.
    src = LiteralsThenToken(16, uint16_t((0u << 12) | 0x0FFF));
    EXPECT_EQ(NtLznt1Decode(out.data(), out.size(), src.data(), src.size()), -1);
}

TEST(Lznt1, OverlappingCopyRepeatsPattern) {
    // "ab" then distance 2, length 10.
    const Bytes src = Chunk(0xB004, {0x04, 'a', 'b', uint8_t(7), uint8_t(1u << 4)});
    Bytes out(4096);
    ASSERT_EQ(NtLznt1Decode(out.data(), out.size(), src.data(), src.size()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 12), "abababababab");
    // Decoding stops after 12 bytes, and what follows is zero padding.
    EXPECT_EQ(out[12], 0);
}

// Random chunks of literals and back-references of every distance and
// length, short ones near the chunk's end among them, built beside the bytes
// they stand for: word copies must give what a byte-by-byte copy gives.
TEST(Lznt1, RandomReferencesDecodeAsWritten) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        Bytes body, expected;
        const size_t target = 1 + rng() % 4096;
        // Short distances most of the time: they overlap the bytes they make.
        const size_t nearBias = rng() % 3;
        while (expected.size() < target) {
            const size_t tagAt = body.size();
            body.push_back(0);
            for (int bit = 0; bit < 8 && expected.size() < target; ++bit) {
                const size_t pos = expected.size();
                unsigned lg = 0;
                // lg counts the halvings of pos-1 while it is at least 16, giving 4+lg distance
                // bits. At pos 17, p=16 gives lg=1: distances up to 32 (capped to 17) and 11
                // length bits, so lengths up to 0x7FF+3.
                for (size_t p = pos ? pos - 1 : 0; p >= 16; p >>= 1) ++lg;
                const size_t maxDistance = std::min(pos, size_t(1) << (4 + lg));
                // A reference must also end within the chunk's 4096 bytes.
                const size_t maxLength = std::min<size_t>((0x0FFFu >> lg) + 3, 4096 - pos);
                // A literal is used when no byte precedes it, when fewer than 3 bytes remain, or
                // one time in three.
                if (maxDistance == 0 || maxLength < 3 || rng() % 3 == 0) {
                    expected.push_back(uint8_t(rng()));
                    body.push_back(expected.back());
                    continue;
                }
                const size_t distance =
                    1 + rng() % (nearBias ? std::min<size_t>(maxDistance, 17) : maxDistance);
                const size_t length =
                    3 + rng() % std::min<size_t>(maxLength - 2, rng() % 2 ? 20 : 4096);
                for (size_t i = 0; i < length; ++i)
                    expected.push_back(expected[pos + i - distance]);
                // distance-1 sits above the 12-lg length bits, mirroring the split the decoder
                // derives from the position.
                const unsigned token = unsigned((distance - 1) << (12 - lg)) | unsigned(length - 3);
                body.push_back(uint8_t(token));
                body.push_back(uint8_t(token >> 8));
                body[tagAt] |= uint8_t(1u << bit);
            }
        }
        // A body over 4096 bytes cannot be described by the 12-bit size field, so that round is
        // skipped.
        if (body.size() > 4096) continue;
        const Bytes src = Chunk(uint16_t(0xB000 | (body.size() - 1)), body);
        Bytes out(4096, 0xCC);
        ASSERT_EQ(NtLznt1Decode(out.data(), out.size(), src.data(), src.size()), 0) << round;
        ASSERT_EQ(0, std::memcmp(out.data(), expected.data(), expected.size())) << round;
        for (size_t i = expected.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << round << " at " << i;
    }
}

TEST(Lznt1, ShortChunkPadsAndNextStartsAtNextBlock) {
    const Bytes first = ntfstest::Lznt1Encode(Pattern(100, 1));
    Bytes src = first;
    const Bytes second = ntfstest::Lznt1Encode(Bytes(4096, 'z'));
    src.insert(src.end(), second.begin(), second.end());
    Bytes out(8192, 0xCC);
    // The first chunk gives 100 bytes and is padded to 4096, so the second chunk begins at offset
    // 4096.
    ASSERT_EQ(NtLznt1Decode(out.data(), out.size(), src.data(), src.size()), 0);
    for (size_t i = 100; i < 4096; ++i) ASSERT_EQ(out[i], 0);
    EXPECT_EQ(out[4096], 'z');
    EXPECT_EQ(out[8191], 'z');
}

TEST(Lznt1, StopsWhenDestinationIsFull) {
    const Bytes src = ntfstest::Lznt1Encode(Pattern(4096 * 3, 1));
    Bytes out(8192);
    // Three blocks of data meet an 8192-byte destination, and decoding still returns 0 once the
    // destination is full.
    EXPECT_EQ(NtLznt1Decode(out.data(), out.size(), src.data(), src.size()), 0);
}

}  // namespace
