// Progress and Cancel while one large NTFS file is extracted: the position
// climbs to the file's size through the drive's progress record, whose updates
// serve the window messages; a Cancel served there stops the file part-way.
// The walk over the records that gathers what they claim is a job of its own,
// which a Cancel stops too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "disk/ntfs/nt_volume_claims.h"
#include "disk/source/recover_outcome.h"
#include "disk/status/show_progress_record.h"
#include "platform/vcl/calls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/copy_range.h"
#include "tests/support/disk/ntfs_listing.h"
#include "tests/support/lznt1_encoder.h"
#include "tests/support/ntfs_synthetic_volume.h"

using namespace ntfstest;

namespace {

constexpr uint64_t kBpc = SynthVolume::kBpc;

std::string TempDir() {
    const char* base = std::getenv("TROVEX_TEST_TMP");
    const std::string dir =
        std::string(base ? base : "/tmp") + "/progress-" + std::to_string(::getpid());
    EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes out(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
    return out;
}

// A file of a few megabytes, so that it takes several pieces.
struct Layout {
    const char* name;
    Bytes expected;
    uint32_t record;
};

// Three files on one volume: plain runs, a large hole between runs, and
// compression units (stored, compressed and sparse ones).
struct Volume {
    SynthVolume v{512, 1024, 64, 4096};
    std::vector<Layout> files;

    Volume() {
        // Larger than one system copy to a file.
        Bytes plain = v.Fill(100, 1200, 1);
        const Bytes second = v.Fill(1400, 1200, 2);
        plain.insert(plain.end(), second.begin(), second.end());
        plain.resize(plain.size() - 1000);
        v.Put(30, v.FileRecord(5, u"plain.bin",
                               {NonResidentAttr(
                                   0x80, DataRuns({{1200, 100}, {1200, 1400}}, plain.size()))}));
        files.push_back({"plain", plain, 30});

        Bytes sparse = v.Fill(2700, 200, 3);
        sparse.resize(sparse.size() + 512 * kBpc, 0);
        const Bytes tail = v.Fill(2900, 100, 4);
        sparse.insert(sparse.end(), tail.begin(), tail.end());
        v.Put(31,
              v.FileRecord(5, u"sparse.bin",
                           {NonResidentAttr(0x80, DataRuns({{200, 2700}, {512, -1}, {100, 2900}},
                                                           sparse.size()))}));
        files.push_back({"sparse", sparse, 31});

        Bytes packed = v.Fill(3100, 320, 5);
        Bytes unit(16 * kBpc);
        for (size_t i = 0; i < unit.size(); ++i) unit[i] = uint8_t("progress "[i % 9]);
        const Bytes encoded = Lznt1Encode(unit);
        const int64_t k = int64_t((encoded.size() + kBpc - 1) / kBpc);
        EXPECT_LT(k, 16);
        std::memcpy(v.Cluster(3500), encoded.data(), encoded.size());
        packed.insert(packed.end(), unit.begin(), unit.end());
        packed.resize(packed.size() + 64 * kBpc, 0);
        const Bytes last = v.Fill(3600, 160, 6);
        packed.insert(packed.end(), last.begin(), last.end());
        NonResidentShape shape =
            DataRuns({{320, 3100}, {k, 3500}, {16 - k, -1}, {64, -1}, {160, 3600}}, packed.size());
        shape.compressionUnit = 4;
        Bytes attr = NonResidentAttr(0x80, shape);
        attr[0x0C] |= 1;  // compressed
        v.Put(32, v.FileRecord(5, u"packed.bin", {attr}));
        files.push_back({"compressed", packed, 32});
    }
};

// Stands in for the user at the message loop: every time the extraction
// serves the window messages it notes the drive's progress, and on the
// cancelAt-th time it clicks Cancel.
class User {
public:
    User(VZ_Drive& drive, int cancelAt) : state_(std::make_shared<State>(drive, cancelAt)) {
        Queue(state_);
    }
    ~User() {
        state_->active = false;
        // The queued call holds the state: withdrawn, it lets go of it.
        std::shared_ptr<vcl::MainThreadCall> last = std::move(state_->pending);
        if (last && last->Withdraw()) last->fn = nullptr;
    }
    const std::vector<uint64_t>& Positions() const { return state_->positions; }
    const std::vector<uint64_t>& Maxima() const { return state_->maxima; }
    uint64_t CancelledAt() const { return state_->cancelledAt; }

private:
    struct State {
        State(VZ_Drive& d, int n) : drive(d), cancelAt(n) {}
        VZ_Drive& drive;
        int cancelAt, served = 0;
        bool active = true;
        uint64_t cancelledAt = 0;
        std::vector<uint64_t> positions, maxima;
        std::shared_ptr<vcl::MainThreadCall> pending;
    };
    static void Queue(const std::shared_ptr<State>& state) {
        auto call = std::make_shared<vcl::MainThreadCall>();
        call->fn = [state] {
            if (!state->active) return;
            state->positions.push_back(state->drive.ProgressPos);
            state->maxima.push_back(state->drive.ProgressMax);
            if (++state->served == state->cancelAt) {
                state->drive.Cancel.Raise();
                state->cancelledAt = state->drive.ProgressPos;
            }
            Queue(state);
        };
        state->pending = call;
        vcl::Enqueue(call);
    }
    std::shared_ptr<State> state_;
};

class ProgressTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        volume_ = new Volume;
        image_ = TempDir() + "/progress.img";
        ASSERT_TRUE(volume_->v.Save(image_));
    }
    static void TearDownTestSuite() {
        ::unlink(image_.c_str());
        delete volume_;
    }
    void SetUp() override {
        app_ = std::make_unique<vcl::TApplication>(nullptr);
        record_.Application = app_.get();
        record_.Idle = 1;
        ASSERT_TRUE(NtOpenImage(drive_, image_));
        // What the volume's records claim is gathered once, before the first
        // file is judged by it, as a job of its own: these tests follow the
        // file's own progress (WalkingTheRecordsIsAJobOfItsOwn follows that).
        ASSERT_NE(NtClusterClaimsOf(drive_), nullptr);
        dir_ = TempDir();
    }
    void TearDown() override { NtReleaseMftState(drive_); }

    // Recovers a file with the progress record attached, as a recovery does.
    uintptr_t Recover(const Layout& f, bool memory) {
        drive_.Progress = &record_;
        NtRecoverRequest r{"out.bin", dir_.c_str(), f.record, 0, 0, 16, uint8_t(memory), 0};
        return drive_.NtRecoverFile(&r);
    }

    static Volume* volume_;
    static std::string image_;
    std::unique_ptr<vcl::TApplication> app_;
    ShowProgressRecord record_{};
    VZ_Drive drive_;
    std::string dir_;
};

Volume* ProgressTest::volume_ = nullptr;
std::string ProgressTest::image_;

TEST_F(ProgressTest, PositionClimbsToTheSizeAndMessagesAreServed) {
    for (const Layout& f : volume_->files) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (memory ? " into memory" : " to a file"));
            User user(drive_, 0);
            const uintptr_t result = Recover(f, memory);
            ASSERT_NE(result, 0u);
            if (memory) {
                const auto* p = reinterpret_cast<const uint8_t*>(result);
                EXPECT_TRUE(std::equal(f.expected.begin(), f.expected.end(), p));
                std::free(reinterpret_cast<void*>(result));
            } else {
                EXPECT_EQ(ReadAll(dir_ + "/out.bin"), f.expected);
            }
            const auto& at = user.Positions();
            ASSERT_GE(at.size(), 3u) << "messages are served between pieces";
            EXPECT_EQ(at.front(), 0u);
            EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
            EXPECT_EQ(std::adjacent_find(at.begin(), at.end()), at.end())
                << "every update moves on";
            EXPECT_EQ(at.back(), f.expected.size());
            for (uint64_t m : user.Maxima()) EXPECT_EQ(m, f.expected.size());
            // The display ends with the file.
            EXPECT_EQ(drive_.Progress, nullptr);
            EXPECT_EQ(record_.Idle, 1);
        }
    }
}

TEST_F(ProgressTest, CancelStopsTheFilePartWay) {
    for (const Layout& f : volume_->files) {
        SCOPED_TRACE(f.name);
        {
            User user(drive_, 2);
            EXPECT_EQ(Recover(f, false), 0u) << "a cancelled file is not recovered";
            EXPECT_TRUE(drive_.Cancel.Raised());
            EXPECT_LT(user.CancelledAt(), f.expected.size());
            ASSERT_FALSE(user.Positions().empty()) << "no message was served";
            EXPECT_EQ(user.Positions().back(), user.CancelledAt())
                << "nothing is read after the cancel";
        }
        User user(drive_, 2);
        const uintptr_t block = Recover(f, true);
        ASSERT_NE(block, 0u) << "into memory the block comes back";
        const uint64_t cut = user.CancelledAt();
        ASSERT_GT(cut, 0u);
        ASSERT_LT(cut, f.expected.size());
        const auto* p = reinterpret_cast<const uint8_t*>(block);
        EXPECT_TRUE(std::equal(f.expected.begin(), f.expected.begin() + ptrdiff_t(cut), p));
        const uint64_t allocated = (f.expected.size() + kBpc - 1) / kBpc * kBpc;
        EXPECT_TRUE(std::all_of(p + cut, p + allocated, [](uint8_t b) { return b == 0; }))
            << "the unread tail is zeros";
        std::free(reinterpret_cast<void*>(block));
    }
}

// The walk over the records that gathers their claims, the first time a
// file is judged by them, shows its own progress in records and serves the
// window: a Stop there keeps nothing of the claims, and the next file asks
// anew. The file's own progress starts the display afresh after it.
TEST_F(ProgressTest, WalkingTheRecordsIsAJobOfItsOwn) {
    NtReleaseMftState(drive_);
    ASSERT_TRUE(NtOpenImage(drive_, image_));
    drive_.Progress = &record_;
    const uint64_t records = drive_.NtRecordCount;
    {
        User user(drive_, 1);
        EXPECT_EQ(NtClusterClaimsOf(drive_), nullptr);
        EXPECT_TRUE(drive_.Cancel.Raised());
        EXPECT_EQ(drive_.NtClaimsState, VZ_Drive::NtClaimsNotGathered);
        EXPECT_EQ(drive_.NtClaims.Pieces(), 0u) << "nothing gathered is kept";
        ASSERT_FALSE(user.Positions().empty());
        for (uint64_t m : user.Maxima()) EXPECT_EQ(m, records);
    }
    EXPECT_EQ(record_.Idle, 1) << "the walk's display ends with it";
    drive_.Cancel.Clear();
    User user(drive_, 0);
    const Layout& f = volume_->files[0];
    ASSERT_NE(Recover(f, false), 0u);
    EXPECT_EQ(drive_.NtClaimsState, VZ_Drive::NtClaimsGathered);
    EXPECT_GT(drive_.NtClaims.Pieces(), 0u);
    EXPECT_EQ(ReadAll(dir_ + "/out.bin"), f.expected);
    const auto& maxima = user.Maxima();
    ASSERT_FALSE(maxima.empty());
    EXPECT_EQ(maxima.front(), records) << "the walk comes first";
    EXPECT_EQ(maxima.back(), f.expected.size()) << "then the file";
}

// Without a progress record (the scan thread's extractions) nothing is
// shown and no message is served.
TEST_F(ProgressTest, NoRecordServesNoMessages) {
    User user(drive_, 1);
    drive_.Progress = nullptr;
    NtRecoverRequest r{"out.bin", dir_.c_str(), volume_->files[0].record, 0, 0, 16, 0, 0};
    EXPECT_EQ(drive_.NtRecoverFile(&r), 1u);
    EXPECT_TRUE(user.Positions().empty());
    EXPECT_FALSE(drive_.Cancel.Raised());
}

// A file whose clusters run past the end of the source (an image cut short):
// the system copy comes up short, and the piece is copied again through the
// buffer, which writes what the source holds and ends the file there.
class SourceEnd : public testing::TestWithParam<bool> {
protected:
    void TearDown() override { win32::SetKernelFileCopy(true); }
};

TEST_P(SourceEnd, ShortCopyFallsBackToTheBuffer) {
    win32::SetKernelFileCopy(GetParam());
    SynthVolume v(512, 1024, 64, 2560);
    Bytes expected = v.Fill(100, 2400, 7);
    expected.resize(expected.size() - 10);
    v.Put(30, v.FileRecord(5, u"cut.bin",
                           {NonResidentAttr(0x80, DataRuns({{2400, 100}}, expected.size()))}));
    const std::string dir = TempDir(), image = dir + "/cut.img";
    ASSERT_TRUE(v.Save(image));
    VZ_Drive drive;
    ASSERT_TRUE(NtOpenImage(drive, image));
    // Cut after the load: the end of the source comes in the middle of a copy.
    const uint64_t end = 100 * kBpc + (5u << 20) + 1234;
    ASSERT_EQ(::truncate(image.c_str(), off_t(end)), 0);
    expected.resize(size_t(end - 100 * kBpc));
    NtRecoverRequest r{"cut.bin", dir.c_str(), 30, 0, 0, 16, 0, 0};
    // Nothing past the end is written, not even zeros; without an outcome to
    // say that the file is cut, the file fails.
    EXPECT_EQ(drive.NtRecoverFile(&r), 0u);
    EXPECT_EQ(ReadAll(dir + "/cut.bin"), expected);
    // With one, it is kept, cut where the source ends.
    RecoverOutcome outcome;
    r.outcome = &outcome;
    EXPECT_EQ(drive.NtRecoverFile(&r), 1u);
    EXPECT_EQ(ReadAll(dir + "/cut.bin"), expected);
    EXPECT_EQ(outcome.Cut, RecoverCut::SourceEnds);
    EXPECT_EQ(outcome.Written, expected.size());
    EXPECT_EQ(outcome.Unreadable, 0u);
    NtReleaseMftState(drive);
    ::unlink(image.c_str());
}

INSTANTIATE_TEST_SUITE_P(KernelAndBuffer, SourceEnd, testing::Bool());

}  // namespace
