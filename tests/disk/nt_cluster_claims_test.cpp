// The clusters the records of an NTFS volume claim: the pieces the map keeps
// (runs that overlap, touch or leave gaps), which of two files was made
// first, and the judgement of a recovered file's clusters by the bitmap and
// the claims of the others: written again, shared, in use, its own.
#include "disk/ntfs/nt_cluster_claims.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "disk/ntfs/runlist.h"

namespace {

constexpr uint64_t kCluster = 4096;

struct Piece {
    uint64_t first, count;
    std::vector<uint32_t> records;
    bool operator==(const Piece&) const = default;
};

void PrintTo(const Piece& p, std::ostream* os) {
    *os << "[" << p.first << "+" << p.count << ":";
    for (uint32_t r : p.records) *os << " " << r;
    *os << "]";
}

std::vector<Piece> PiecesOf(const NtClusterClaims& claims, uint64_t lcn, uint64_t count) {
    std::vector<Piece> out;
    claims.ForEachPiece(
        lcn, count, [&](uint64_t first, uint64_t n, const NtClaimOwner* const* owners, size_t k) {
            Piece p{first, n, {}};
            for (size_t i = 0; i < k; ++i) p.records.push_back(owners[i]->record);
            out.push_back(p);
        });
    return out;
}

NtRecordTimes Made(uint64_t t) { return {t, t + 1, t}; }

TEST(ClusterClaims, PiecesAreTheStretchesTheSameFilesClaim) {
    NtClusterClaims claims;
    claims.AddFile({64, false, Made(100)}, true);
    claims.AddFile({65, false, Made(200)}, true);
    claims.AddFile({66, true, Made(300)}, true);
    claims.AddRun(64, 10, 5);
    claims.AddRun(64, 15, 5);  // touches the one before: one piece
    claims.AddRun(65, 12, 4);  // inside 64's
    claims.AddRun(66, 30, 2);  // after a gap
    claims.AddRun(67, 31, 3);  // a record no file was noted for
    ASSERT_TRUE(claims.Seal());
    const std::vector<Piece> want = {
        {0, 10, {}},   {10, 2, {64}},     {12, 4, {64, 65}}, {16, 4, {64}}, {20, 10, {}},
        {30, 1, {66}}, {31, 1, {66, 67}}, {32, 2, {67}},     {34, 6, {}},
    };
    EXPECT_EQ(PiecesOf(claims, 0, 40), want);
    // Asked from inside a piece, and past the last one.
    EXPECT_EQ(PiecesOf(claims, 13, 2), (std::vector<Piece>{{13, 2, {64, 65}}}));
    EXPECT_EQ(PiecesOf(claims, 1000, 3), (std::vector<Piece>{{1000, 3, {}}}));
    // The stray record is a deleted file of unknown times.
    claims.ForEachPiece(32, 1, [](uint64_t, uint64_t, const NtClaimOwner* const* o, size_t n) {
        ASSERT_EQ(n, 1u);
        EXPECT_FALSE(o[0]->live);
        EXPECT_FALSE(o[0]->times.Known());
    });
}

// A base record's word wins over what an extension record told of its file.
TEST(ClusterClaims, ABaseRecordTellsItsFile) {
    NtClusterClaims claims;
    claims.AddFile({70, true, {}}, false);
    claims.AddFile({70, false, Made(5)}, true);
    claims.AddFile({70, true, {}}, false);
    claims.AddRun(70, 3, 1);
    ASSERT_TRUE(claims.Seal());
    claims.ForEachPiece(3, 1, [](uint64_t, uint64_t, const NtClaimOwner* const* o, size_t n) {
        ASSERT_EQ(n, 1u);
        EXPECT_FALSE(o[0]->live);
        EXPECT_EQ(o[0]->times, Made(5));
    });
}

// More records on one cluster than a volume holds there is damage repeated:
// the map is refused, and keeps nothing.
TEST(ClusterClaims, TooManyClaimsOfOneClusterAreRefused) {
    NtClusterClaims claims;
    for (uint32_t r = 0; r <= NtClusterClaims::kMostClaimsPerCluster; ++r) {
        claims.AddFile({r + 64, false, Made(r + 1)}, true);
        claims.AddRun(r + 64, 5, 1);
    }
    EXPECT_FALSE(claims.Seal());
    EXPECT_EQ(claims.Pieces(), 0u);
}

// A volume of millions of clusters and tens of thousands of records: the map
// holds a few pieces per run, never an entry per cluster.
TEST(ClusterClaims, TheMapHoldsPiecesNotClusters) {
    NtClusterClaims claims;
    constexpr uint32_t kFiles = 50000;
    for (uint32_t i = 0; i < kFiles; ++i) {
        claims.AddFile({i + 64, i % 2 == 0, Made(i + 1)}, true);
        claims.AddRun(i + 64, uint64_t(i) * 40, 30);
    }
    claims.AddFile({16, true, Made(1)}, true);
    claims.AddRun(16, 0, 8000000);  // one file over all of them
    ASSERT_TRUE(claims.Seal());
    EXPECT_LE(claims.Pieces(), 2u * (kFiles + 1) + 1);
    // A few dozen bytes a file, less than a byte a cluster.
    EXPECT_LT(claims.Bytes(), size_t(128) * kFiles);
    EXPECT_LT(claims.Bytes(), size_t(8000000));
}

TEST(ClusterClaims, WhichOfTwoFilesWasMadeFirst) {
    const NtRecordTimes base{1000, 2000, 1000};
    struct Case {
        const char* what;
        NtRecordTimes other;
        NtMadeOrder want;
    };
    const Case cases[] = {
        {"made and changed after it", {1500, 2500, 1500}, NtMadeOrder::After},
        {"made and changed before it", {500, 1500, 500}, NtMadeOrder::Before},
        {"made before, changed after: grew into clusters freed since",
         {500, 2500, 500},
         NtMadeOrder::Unknown},
        {"made after, changed before", {1500, 1500, 1500}, NtMadeOrder::Unknown},
        {"the same times", base, NtMadeOrder::Unknown},
        {"no $STANDARD_INFORMATION", {0, 0, 1500}, NtMadeOrder::Unknown},
        {"no $FILE_NAME: its other times tell", {1500, 2500, 0}, NtMadeOrder::After},
        {"its name written before it was made", {1500, 2500, 900}, NtMadeOrder::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NtMadeOrderOf(c.other, base), c.want);
        const NtMadeOrder back = c.want == NtMadeOrder::After    ? NtMadeOrder::Before
                                 : c.want == NtMadeOrder::Before ? NtMadeOrder::After
                                                                 : NtMadeOrder::Unknown;
        EXPECT_EQ(NtMadeOrderOf(base, c.other), back);
    }
}

// The judged file is record 64, made at 1000: 40000 bytes in ten clusters,
// four at 100, two sparse, four at 106. Records 65 (deleted, made after it),
// 66 (deleted, made before it), 67 (deleted, made after it but changed
// before: not told), 68 (live, made before it) and 69 (live, made after it)
// claim some of them.
struct Span {
    uint64_t clusters = 0, first = 0, end = 0;
    bool toEnd = false;
    uint32_t with = 0;
};

Span Of(const NtClaimSpan& s) { return {s.clusters, s.firstByte, s.endByte, s.toEnd, s.with}; }
bool operator==(const Span& a, const Span& b) {
    return std::tie(a.clusters, a.first, a.end, a.toEnd, a.with) ==
           std::tie(b.clusters, b.first, b.end, b.toEnd, b.with);
}
void PrintTo(const Span& s, std::ostream* os) {
    *os << s.clusters << " clusters, bytes " << s.first << " to " << s.end
        << (s.toEnd ? " (to its end)" : "") << ", with " << s.with;
}

struct Claim {
    uint32_t record;
    uint64_t lcn, count;
};

struct JudgedCase {
    const char* what;
    std::vector<Claim> claims;
    std::vector<uint64_t> inUse;  // clusters the bitmap marks in use
    Span wantInUse, wantRewritten, wantShared;
    bool overwritten = false;
    bool live = false;
    uint64_t record = 64;
    NtRecordTimes times = Made(1000);
    uint64_t dataBytes = 40000;
    unsigned unit = 0;
    bool withBitmap = true;
};

void PrintTo(const JudgedCase& c, std::ostream* os) { *os << c.what; }

class JudgedClusters : public testing::TestWithParam<JudgedCase> {};

TEST_P(JudgedClusters, AreTold) {
    const JudgedCase& c = GetParam();
    NtClusterClaims claims;
    claims.AddFile({64, c.live, Made(1000)}, true);
    claims.AddFile({65, false, Made(2000)}, true);
    claims.AddFile({66, false, Made(500)}, true);
    claims.AddFile({67, false, {1500, 900, 1500}}, true);
    claims.AddFile({68, true, Made(10)}, true);
    claims.AddFile({69, true, Made(3000)}, true);
    claims.AddRun(64, 100, 10);
    for (const Claim& k : c.claims) claims.AddRun(k.record, k.lcn, k.count);
    ASSERT_TRUE(claims.Seal());
    std::vector<uint8_t> bitmap(32, 0);
    for (uint64_t cluster : c.inUse) bitmap[cluster / 8] |= uint8_t(1u << (cluster % 8));
    // Two runs, a hole between them: VCN 0-3 at 100, a sparse VCN 4-5, VCN
    // 6-9 at 106.
    const std::vector<NtRunlistElement> runs = {
        {0, 100, 4}, {4, kNtLcnHole, 2}, {6, 106, 4}, {10, kNtLcnEnd, 0}};
    NtClusterJudging file;
    file.claims = &claims;
    if (c.withBitmap) {
        file.bitmap = bitmap.data();
        file.bitmapBytes = bitmap.size();
    }
    file.volumeClusters = 200;
    file.runlist = runs.data();
    file.bytesPerCluster = kCluster;
    file.dataBytes = c.dataBytes;
    file.compressionUnit = c.unit;
    file.live = c.live;
    file.record = c.record;
    file.times = c.times;
    const NtClusterVerdict v = NtJudgeClusters(file);
    EXPECT_EQ(Of(v.inUse), c.wantInUse);
    EXPECT_EQ(Of(v.rewritten), c.wantRewritten);
    EXPECT_EQ(Of(v.shared), c.wantShared);
    EXPECT_EQ(v.Overwritten(), c.overwritten);
}

const JudgedCase kJudged[] = {
    {"no other record claims them, the bitmap marks them free", {}, {}, {}, {}, {}},
    {"a file made before it claims them: it wrote them last", {{66, 100, 10}}, {}, {}, {}, {}},
    {"a file made after it claims them all: written again",
     {{65, 100, 10}},
     {},
     {},
     {8, 0, 40000, true, 65},
     {},
     true},
    {"... its first four: bytes 0 to 16383", {{65, 100, 4}}, {}, {}, {4, 0, 16384, false, 65}, {}},
    {"... the last two, of a file of 37000 bytes: from byte 32768 on",
     {{65, 108, 2}},
     {},
     {},
     {2, 32768, 37000, true, 65},
     {},
     false,
     false,
     64,
     Made(1000),
     37000},
    {"a file whose order cannot be told claims them: shared",
     {{67, 102, 2}},
     {},
     {},
     {},
     {2, 8192, 16384, false, 67}},
    {"a live file made before it holds them: written again",
     {{68, 106, 4}},
     {},
     {},
     {4, 24576, 40000, true, 68},
     {}},
    {"in use by the bitmap at its head, written again after",
     {{65, 106, 4}},
     {100, 101, 102, 103},
     {4, 0, 16384, false, 0},
     {4, 24576, 40000, true, 65},
     {},
     true},
    {"the bitmap's clusters in use are told as in use, those it leaves free as written again",
     {{65, 100, 10}},
     {101},
     {1, 4096, 8192, false, 0},
     {7, 0, 40000, true, 65},
     {},
     true},
    {"written again, and shared where the writer does not reach",
     {{67, 100, 10}, {65, 103, 1}},
     {},
     {},
     {1, 12288, 16384, false, 65},
     {7, 0, 40000, true, 67}},
    {"without a bitmap the claims alone tell",
     {{69, 100, 10}},
     {},
     {},
     {8, 0, 40000, true, 69},
     {},
     true,
     false,
     64,
     Made(1000),
     40000,
     0,
     false},
    {"a copy of its record the scan found: the same record and times are its own",
     {{65, 100, 10}},
     {},
     {},
     {},
     {},
     false,
     false,
     65,
     Made(2000)},
    {"a copy of a record $MFT gave to another file since: a claim like any other",
     {{65, 100, 10}},
     {},
     {},
     {8, 0, 40000, true, 65},
     {},
     true,
     false,
     65,
     Made(1000)},
    {"a record of no number is known by its times",
     {{65, 100, 10}},
     {},
     {},
     {},
     {},
     false,
     false,
     UINT64_MAX,
     Made(2000)},
    {"clusters past its initialised size are never read: not judged",
     {{65, 103, 1}, {65, 106, 4}},
     {102},
     {1, 8192, 12288, false, 0},
     {1, 12288, 13000, true, 65},
     {},
     false,
     false,
     64,
     Made(1000),
     13000},
    {"compressed in units of 4 clusters: a unit's clusters hold all its bytes",
     {{65, 106, 1}},
     {},
     {},
     {1, 16384, 32768, false, 65},
     {},
     false,
     false,
     64,
     Made(1000),
     40000,
     2},
    {"a live file: another live file's claims cross it, a deleted one's do not, the bitmap is "
     "not asked",
     {{69, 100, 2}, {65, 106, 4}},
     {107},
     {},
     {},
     {2, 0, 8192, false, 69},
     false,
     true},
};

INSTANTIATE_TEST_SUITE_P(Table, JudgedClusters, testing::ValuesIn(kJudged));

}  // namespace
