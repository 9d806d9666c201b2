// The small pure helpers of the main window: target paths and names, the
// drive tree's order, the time estimate, the progress percentage and the
// words of a recovery's outcome, and the preview's where it shows a file the
// recovery keeps.
#include <algorithm>
#include <random>
#include <utility>

#include "app/main_form.h"
#include "app/node_records.h"
#include "app/progress_form.h"
#include "app/recovery_outcome.h"
#include "app/recovery_paths.h"
#include "app/tree_images.h"
#include "tests/support/app/app_fixture.h"

namespace {

TEST(RecoveryPaths, JoinPathAddsOneSeparator) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    };
    for (const Case& c : {Case{"/t", "a.txt", "/t/a.txt"},
                          {"/t/", "a.txt", "/t/a.txt"},
                          {"C:\\x\\", "a", "C:\\x\\a"},
                          {"", "a", "/a"}})
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder;
}

TEST(RecoveryPaths, SanitizeReplacesWhatANameOrAPathCannotHold) {
    struct Case {
        const char* text;
        bool pathMode;
        const char* result;
    };
    const Case cases[] = {
        {"a:b?.txt", false, "a_b_.txt"}, {"C:\\dir\\f?.txt", true, "C:\\dir\\f_.txt"},
        {"x/y\\z", false, "x_y_z"},      {"tab\there", false, "tab_here"},
        {"<>|\"*", true, "_____"},       {"Привет мир.txt", false, "Привет мир.txt"},
    };
    for (const Case& c : cases) {
        AnsiString text = c.text;
        SanitizeFileName(text, c.pathMode);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST(RecoveryPaths, FolderNamesFromADiskNeverLeaveTheTarget) {
    for (const char* hostile :
         {"..", ".", "", "../../etc", "a/../../b", "..\\..\\x", "/abs", "\x01\x02"}) {
        const std::string name = CleanFolderName(hostile).str();
        SCOPED_TRACE(std::string("name '") + hostile + "' -> '" + name + "'");
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\\'), std::string::npos);
    }
    EXPECT_EQ(CleanFolderName("docs"), "docs");
}

TTreeNode* Node(TTreeView& tree, const char* text, int image) {
    TTreeNode* node = tree.Items->AddChild(nullptr, text);
    node->ImageIndex = image;
    return node;
}

TEST(DriveTreeOrder, IsAStrictWeakOrderWithTheSpecialNodesLast) {
    TTreeView tree(nullptr);
    std::vector<TTreeNode*> nodes = {
        Node(tree, "< Rescan >", -1), Node(tree, "Lost files", 39),
        Node(tree, "beta", 33),       Node(tree, "Alpha", 33),
        Node(tree, "zeta", 34),       Node(tree, "gears", 37),
        Node(tree, "ALPHA", 33),      Node(tree, "< Generic Scan >", -1),
        Node(tree, "other lost", 39), Node(tree, "file", 35),
    };
    const AnsiString rescan = "< Rescan >";
    for (TTreeNode* a : nodes) {
        EXPECT_EQ(CompareTreeNodes(a, a, rescan), 0);
        for (TTreeNode* b : nodes) {
            EXPECT_EQ(CompareTreeNodes(a, b, rescan), -CompareTreeNodes(b, a, rescan))
                << a->Text.str() << " / " << b->Text.str();
            for (TTreeNode* c : nodes) {
                if (CompareTreeNodes(a, b, rescan) < 0 && CompareTreeNodes(b, c, rescan) < 0) {
                    EXPECT_LT(CompareTreeNodes(a, c, rescan), 0);
                }
            }
        }
    }
    std::mt19937 random(7);
    std::shuffle(nodes.begin(), nodes.end(), random);
    std::sort(nodes.begin(), nodes.end(),
              [&](auto* a, auto* b) { return CompareTreeNodes(a, b, rescan) < 0; });
    std::vector<std::string> order;
    for (TTreeNode* n : nodes) order.push_back(n->Text.str());
    EXPECT_EQ(order.front(), "< Generic Scan >");
    EXPECT_EQ(order[1], "< Rescan >");  // last among the nodes without an image
    EXPECT_EQ(order.back(), "other lost");
    EXPECT_EQ(order[order.size() - 3], "gears");
}

// Partitions, of a table or found by a scan, come in their order on the disk,
// whatever their captions number or name them.
TEST(DriveTreeOrder, PartitionsComeInTheirOrderOnTheDisk) {
    TTreeView tree(nullptr);
    std::vector<TTreeNode*> nodes;
    for (auto [caption, start] : {std::pair<const char*, uint64_t>{"Partition10 - FAT32", 90000},
                                  {"Partition2 - NTFS", 4096},
                                  {"NTFS (0.01 Gb)  Sector 63", 63},
                                  {"Partition5 - FAT12", 20480}}) {
        TTreeNode* node = Node(tree, caption, IMG_FOUND_PARTITION);
        TreeNodeData* record = NewNodeRecord();
        record->ItemType = ITEM_TYPE_SOURCE;
        record->Source.Flags = VZ_PHYSICAL;
        record->Source.StartSector = start;
        node->Data = record;
        nodes.push_back(node);
    }
    std::sort(nodes.begin(), nodes.end(),
              [](auto* a, auto* b) { return CompareTreeNodes(a, b, "< Rescan >") < 0; });
    std::vector<uint64_t> starts;
    for (TTreeNode* n : nodes) {
        starts.push_back(NodeRecord(n)->Source.StartSector);
        FreeItemData(nullptr, NodeRecord(n));
        n->Data = nullptr;
    }
    EXPECT_EQ(starts, (std::vector<uint64_t>{63, 4096, 20480, 90000}));
}

TEST(TimeEstimate, RemainingTimeAtTheStartMidwayAndTheEnd) {
    struct Case {
        uint32_t elapsedMs;
        int64_t position;
        uint32_t total;
        int32_t seconds;
    };
    const Case cases[] = {
        {10000, 0, 100, 9990},  // nothing done yet: the ratio counts as 0.001
        {10000, 50, 100, 10},   // half-way: as long again
        {10000, 100, 100, 0},   // done
        {10000, 25, 0, 9990},   // an empty total never divides by zero
        {4000000000u, 1, 4000000000u, std::numeric_limits<int32_t>::max()},  // no overflow
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemainingSeconds(c.elapsedMs, c.position, c.total), c.seconds)
            << c.elapsedMs << " " << c.position << "/" << c.total;
}

TEST(ProgressShare, PercentIsComputedIn64BitsAndGuardedAgainstAnEmptyTotal) {
    EXPECT_EQ(ProgressPercent(0, 0), -1);
    EXPECT_EQ(ProgressPercent(59, 100), 59);
    EXPECT_EQ(ProgressPercent(4000000000u, 4000000000u), 100);
    EXPECT_EQ(ProgressPercent(3000000000u, 4000000000u), 75);
}

// Each way a file can fall short of whole has its own words, and the words
// add up when several meet in one file.
TEST(RecoveryOutcomeWords, EachShortfallIsNamedAndTheyAddUp) {
    auto make = [](uint64_t size, uint64_t written, uint64_t unreadable, RecoverCut cut) {
        RecoverOutcome o;
        o.Size = size;
        o.Written = written;
        if (unreadable) o.AddUnreadable(512, unreadable);
        o.Cut = cut;
        return o;
    };
    RecoverOutcome overwritten = make(3000, 0, 0, RecoverCut::None);
    overwritten.Overwritten = true;
    RecoverOutcome pieced = make(3000, 3000, 0, RecoverCut::None);
    pieced.AddGap(1024, 2);
    RecoverOutcome outside = make(3000, 0, 0, RecoverCut::None);
    outside.FirstClusterOutside(70000, 65524);
    RecoverOutcome broken = make(3000, 3000, 0, RecoverCut::None);
    broken.AddUnlinked(1024);
    broken.AddUnlinked(2048);
    RecoverOutcome brokenAndCut = make(3000, 2048, 0, RecoverCut::SourceEnds);
    brokenAndCut.AddUnlinked(1024);
    RecoverOutcome torn = make(3000, 3000, 0, RecoverCut::None);
    torn.Ntfs.record = 67;
    torn.Ntfs.Torn(67, 2);
    // A deleted NTFS file whose clusters the volume's bitmap marks in use:
    // every one, or 3 of its 8 from byte 8192 on.
    RecoverOutcome taken = make(3000, 0, 0, RecoverCut::None);
    taken.ClustersTaken(8, 8, 0);
    RecoverOutcome partlyTaken = make(32768, 32768, 0, RecoverCut::None);
    partlyTaken.ClustersTaken(3, 8, 8192);
    RecoverOutcome tornFound = make(3000, 3000, 0, RecoverCut::None);
    tornFound.Ntfs.position = 1048576;
    tornFound.Ntfs.Torn(NtRecordOutcome::kNoNumber, 1);
    RecoverOutcome tornFoundPastEnd = make(3000, 0, 0, RecoverCut::SourceEnds);
    tornFoundPastEnd.Ntfs = tornFound.Ntfs;
    const struct {
        RecoverOutcome outcome;
        bool written;
        const char* line;
    } cases[] = {
        {make(3000, 3000, 0, RecoverCut::None), true, "OK."},
        {make(3000, 0, 0, RecoverCut::None), false, "Failed."},
        {overwritten, false,
         "Failed: its first cluster belongs to another file now, so its data was overwritten."},
        {make(3000, 0, 0, RecoverCut::SourceEnds), false,
         "Failed: the disk or image ends before it, so none of its bytes can be read."},
        {make(3000, 2048, 0, RecoverCut::SourceEnds), true,
         "Kept, but cut short at 2048 bytes of its 3000 bytes: the disk or image ends there."},
        {make(3000, 1024, 0, RecoverCut::ChainEnds), true,
         "Kept, but cut short at 1024 bytes of its 3000 bytes: its cluster chain ends there."},
        {make(3000, 2048, 512, RecoverCut::SourceEnds), true,
         "Kept with unreadable parts: 512 bytes of its 3000 bytes could not be read and are "
         "written as zeros, the first at byte 512. Kept, but cut short at 2048 bytes of its 3000 "
         "bytes: the disk or image ends there."},
        {pieced, true,
         "Kept, but pieced together around 2 cluster(s) in use by other files: from byte 1024 on "
         "it may hold data that is not its own."},
        {outside, false,
         "Failed: its first cluster 70000 lies outside the volume's clusters 2 to 65524."},
        {taken, false,
         "Failed: its clusters belong to other files now, so its data was overwritten."},
        {partlyTaken, true,
         "Kept, but 3 of its 8 clusters belong to other files now, so from byte 8192 on it may "
         "hold data that is not its own."},
        {broken, true,
         "Kept, but its cluster chain is broken: the table marks 2 of its clusters free or does "
         "not link them to it, so from byte 1024 on it may hold data that is not its own."},
        {brokenAndCut, true,
         "Kept, but cut short at 2048 bytes of its 3000 bytes: the disk or image ends there. Kept, "
         "but its cluster chain is broken: the table marks 1 of its clusters free or does not link "
         "them to it, so from byte 1024 on it may hold data that is not its own."},
        {torn, true,
         "Kept, but record 67, which holds it, is torn: its sector at bytes 512 to 1023 was not "
         "written with the rest of it, so what that sector holds may not be the file's own."},
        {tornFound, true,
         "Kept, but the record at byte 1048576 of the volume, which holds it, is torn: its sector "
         "at bytes 0 to 511 was not written with the rest of it, so what that sector holds may "
         "not be the file's own."},
        // A file that fails, whatever the cause, still names the tear.
        {torn, false,
         "Failed. Record 67, which holds it, is torn: its sector at bytes 512 to 1023 was not "
         "written with the rest of it, so what that sector holds may not be the file's own."},
        {tornFoundPastEnd, false,
         "Failed: the disk or image ends before it, so none of its bytes can be read. The record "
         "at byte 1048576 of the volume, which holds it, is torn: its sector at bytes 0 to 511 "
         "was not written with the rest of it, so what that sector holds may not be the file's "
         "own."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(std::string(OutcomeLineEnd(c.outcome, c.written).c_str()), c.line);
        // The preview's caption gives a file written not whole the line's words.
        if (c.written)
            EXPECT_EQ(OutcomeWarning(c.outcome).str(), std::string(c.line) == "OK." ? "" : c.line);
    }
}

// A file the recovery keeps though not whole is shown by the preview as the
// recovery writes it, and the pane says beside its name what the recovery's
// line says, in the same words: from which byte on a chain that runs into
// another's may hold data that is not its own, and whose, where a listed
// file's chain leads there. A whole file is named alone, also where its line
// adds a note to "OK.".
TEST(RecoveryOutcomeWords, ThePreviewSaysWhatTheRecoverySays) {
    RecoverOutcome named, unnamed, noted;
    named.JoinAt(2048, "big.bin");
    unnamed.JoinAt(512, "");
    noted.Ntfs.initializedDamaged = true;
    noted.Ntfs.recordedInitialized = 65536;
    noted.Ntfs.dataSize = 20000;
    const struct {
        RecoverOutcome outcome;
        std::string warning;  // none: the name alone
    } cases[] = {
        {named,
         "Kept, but its cluster chain joins that of big.bin from byte 2048 on, so from there it "
         "may hold data that is not its own."},
        {unnamed,
         "Kept, but its cluster chain joins another cluster chain from byte 512 on, so from there "
         "it may hold data that is not its own."},
        {noted, ""},
        {RecoverOutcome{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        EXPECT_EQ(OutcomeWarning(c.outcome).str(), c.warning);
        if (!c.warning.empty())
            EXPECT_EQ(std::string(OutcomeLineEnd(c.outcome, true).c_str()), c.warning);
    }
}

// The summary names the kinds of files that are not whole that the recovery
// met, and the folders it could not read.
TEST(RecoveryOutcomeWords, TheSummaryNamesWhatWasMet) {
    auto counts = [](uint32_t incomplete, uint32_t pieced, uint32_t broken, uint32_t folders) {
        RecoveryCounts c;
        c.written = 5;
        c.incomplete = incomplete;
        c.pieced = pieced;
        c.broken = broken;
        c.unreadFolders = folders;
        return c;
    };
    const struct {
        RecoveryCounts counts;
        const char* summary;
    } cases[] = {
        {counts(0, 0, 0, 0), "- recovered 5 file(s)"},
        {counts(1, 0, 0, 0), "- recovered 5 file(s), 1 of them with unreadable parts or cut short"},
        {counts(2, 1, 0, 0),
         "- recovered 5 file(s), 2 of them with unreadable parts, cut short or pieced around "
         "clusters in use"},
        {counts(2, 0, 1, 0),
         "- recovered 5 file(s), 2 of them with unreadable parts, cut short or on a broken cluster "
         "chain"},
        {counts(3, 1, 1, 2),
         "- recovered 5 file(s), 3 of them with unreadable parts, cut short, pieced around "
         "clusters in use or on a broken cluster chain, 2 folder(s) whose entries could not be "
         "read"},
        // Deleted NTFS files that lie partly in clusters other files hold
        // now, alone and beside FAT files pieced or on a broken chain.
        {[&] {
             RecoveryCounts c = counts(1, 0, 0, 0);
             c.taken = 1;
             return c;
         }(),
         "- recovered 5 file(s), 1 of them with unreadable parts, cut short or in clusters other "
         "files hold now"},
        {[&] {
             RecoveryCounts c = counts(3, 1, 0, 0);
             c.taken = 1;
             return c;
         }(),
         "- recovered 5 file(s), 3 of them with unreadable parts, cut short, pieced around "
         "clusters in use, on a broken cluster chain or in clusters other files hold now"},
        // An NTFS file larger on record than its allocation is counted apart,
        // whether or not it is also short of whole within its allocation.
        {[&] {
             RecoveryCounts c = counts(0, 0, 0, 0);
             c.oversized = 1;
             return c;
         }(),
         "- recovered 5 file(s), 1 of them larger on record than their allocation"},
        {[&] {
             RecoveryCounts c = counts(1, 0, 0, 0);
             c.oversized = 1;
             c.failed = 1;
             c.stopped = 1;
             return c;
         }(),
         "- recovered 5 file(s), 1 of them with unreadable parts or cut short, 1 of them larger on "
         "record than their allocation, 1 failed, 1 not written because the recovery was stopped"},
        // So is one read from a torn or damaged record, cut short or not.
        {[&] {
             RecoveryCounts c = counts(1, 0, 0, 0);
             c.suspect = 2;
             return c;
         }(),
         "- recovered 5 file(s), 1 of them with unreadable parts or cut short, 2 of them read from "
         "a torn or damaged record"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(RecoverySummary(c.counts).c_str()), c.summary);
}

}  // namespace
