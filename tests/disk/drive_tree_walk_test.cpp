// The walk over selected rows on a modelled folder tree: a folder of 20,000
// files, a chain of folders deeper than any fixed table, a folder that holds
// itself, a callback that stops the walk, and the open callback meeting
// selected rows before the folder being walked.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/disk/drive_tree_window.h"

using namespace drivetreetest;

namespace {

struct Entry {
    std::string caption;
    TTreeNode* folder = nullptr;  // nullptr: a file
};

// A folder tree the walk meets through the window: `contents` lists each
// folder's rows, `top` is where every walk starts.
struct Model {
    explicit Model(Window& window) : w(window) {
        walker.Status = &w.status;
        walker.Cache = &w.cache;
        walker.OnOpen = [this] {
            ++opens;
            TListItem* row = w.files->Selected;
            if (row && IsFolderRow(row)) List(static_cast<TTreeNode*>(row->Data));
        };
        walker.OnRunNode = [this](TTreeNode* node) {
            ++relists;
            List(node);
        };
        walker.OnFile = [this](TListItem* row, AnsiString target, bool isFile, int depth) {
            if (keepTargets)
                seen.push_back({row->Caption.c_str(), target.c_str(), isFile, depth});
            else
                seen.push_back({row->Caption.c_str(), {}, isFile, depth});
            lastTargetBytes = target.Length();
            // A stop from outside while the row was written whole.
            if (stopAfter == row->Caption) walker.Stop = 1;
            return !(stopAt == row->Caption);
        };
        top = Folder("top", 1);
    }
    // A folder node with its record; equal params make the same folder.
    TTreeNode* Folder(const std::string& caption, uint64_t param) {
        TTreeNode* node = w.tree->Items->AddChild(nullptr, caption);
        TreeNodeData* record = NewTreeNodeData();
        record->ItemType = ITEM_TYPE_FOLDER;
        record->Param = param;
        node->Data = record;
        return node;
    }
    void List(TTreeNode* node) {
        w.status.CurrentNode = node;
        w.status.CurrentNodeData = TreeNodeDataOf(node);
        w.files->Items->Clear();
        for (const Entry& e : contents[node]) {
            TListItem* row = w.files->Items->Add();
            row->Caption = e.caption.c_str();
            row->Data = e.folder;
            SetFolderRowMark(row, e.folder != nullptr);
        }
    }
    void Walk(const std::string& target) {
        walker.Target = target.c_str();
        walker.Depth = 0;
        walker.Stop = 0;
        walker.Walk();
    }
    // Lists the top folder, selects every row and walks them into "/t".
    void WalkAll() {
        List(top);
        w.files->SelectAll();
        Walk("/t");
    }
    // A scan command node whose scan has not run: its source cannot be opened.
    TTreeNode* UnscannedCommand() {
        TTreeNode* command = w.tree->Items->AddChild(nullptr, "< Generic Scan >");
        TreeNodeData* record = NewTreeNodeData();
        record->ItemType = ITEM_TYPE_COMMAND;
        record->Param = CMD_GENERIC_SCAN;
        record->Source.Flags = VZ_FILE;
        record->Source.ImageFileName = strdup("/nonexistent/image.img");
        command->Data = record;
        return command;
    }
    struct Seen {
        std::string caption, target;
        bool isFile;
        int depth;
    };
    Window& w;
    TFileEnum walker;
    TTreeNode* top = nullptr;
    std::map<TTreeNode*, std::vector<Entry>> contents;
    std::vector<Seen> seen;
    AnsiString stopAt = "\x01";
    AnsiString stopAfter = "\x01";
    bool keepTargets = true;
    size_t lastTargetBytes = 0;
    int opens = 0;
    int relists = 0;
};

TEST(Walk, LargeFolderDeepChainAndSelfContainingFolder) {
    Window w;
    Model m(w);
    TTreeNode* big = m.Folder("big", 2);
    TTreeNode* loop = m.Folder("loop", 3);
    TTreeNode* loopAgain = m.Folder("loop", 3);  // the same folder reached through itself
    m.contents[m.top] = {{"first.txt"},  {"big", big}, {"between.txt"},
                         {"loop", loop}, {"last.txt"}, {"unselected.txt"}};
    for (int i = 0; i < 20000; ++i) m.contents[big].push_back({"f" + std::to_string(i) + ".dat"});
    TTreeNode* parent = big;
    constexpr int kChain = 150;
    for (int d = 0; d < kChain; ++d) {
        TTreeNode* next = m.Folder("d", 100 + static_cast<uint64_t>(d));
        m.contents[parent].push_back({"d", next});
        m.contents[next].push_back({"in.txt"});
        parent = next;
    }
    m.contents[loop] = {{"x.txt"}, {"loop", loopAgain}};
    m.contents[loopAgain] = m.contents[loop];

    m.List(m.top);
    for (int i = 0; i < 5; ++i) w.files->Items->Item[i]->Selected = true;
    m.Walk("/t");

    int bigFiles = 0, deepest = 0, loopEntered = 0;
    for (const auto& s : m.seen) {
        if (s.isFile && s.depth == 1 && s.target == "/t/big") ++bigFiles;
        if (s.caption == "in.txt") deepest = std::max(deepest, s.depth);
        if (s.caption == "x.txt") ++loopEntered;
    }
    EXPECT_EQ(bigFiles, 20000);
    EXPECT_EQ(deepest, kChain + 1);
    // The folder is met again inside itself and not entered a second time.
    EXPECT_EQ(loopEntered, 1);
    ASSERT_FALSE(m.seen.empty());
    EXPECT_EQ(m.seen.front().caption, "first.txt");
    EXPECT_EQ(m.seen.back().caption, "last.txt");
    EXPECT_EQ(m.seen.back().depth, 0);
    EXPECT_EQ(m.seen.back().target, "/t");
    for (const auto& s : m.seen) EXPECT_NE(s.caption, "unselected.txt");
    // Back at the top, the level is listed again with its selection.
    EXPECT_EQ(w.status.CurrentNode, m.top);
    EXPECT_EQ(m.walker.Depth, 0);
}

// A crafted volume can nest folders far deeper than any real one; the walk
// must come back up from every level without running out of stack.
TEST(Walk, NestingTensOfThousandsDeepEnds) {
    Window w;
    Model m(w);
    m.keepTargets = false;
    constexpr int kDepth = 20000;
    TTreeNode* parent = m.top;
    for (int d = 0; d < kDepth; ++d) {
        TTreeNode* next = m.Folder("d", 10 + static_cast<uint64_t>(d));
        m.contents[parent].push_back({"d", next});
        parent = next;
    }
    m.contents[parent].push_back({"bottom.txt"});
    m.contents[m.top].push_back({"after.txt"});
    m.WalkAll();
    ASSERT_EQ(m.seen.size(), static_cast<size_t>(kDepth) + 2);
    EXPECT_EQ(m.seen[kDepth].caption, "bottom.txt");
    EXPECT_EQ(m.seen[kDepth].depth, kDepth);
    EXPECT_EQ(m.seen.back().caption, "after.txt");
    EXPECT_EQ(m.seen.back().depth, 0);
    EXPECT_EQ(m.lastTargetBytes, 2u);  // "/t" again at the top
    EXPECT_EQ(m.walker.Depth, 0);
    EXPECT_EQ(w.status.CurrentNode, m.top);
}

// The Cancel button stops a walk from outside, deep inside its folders; the
// next walk of the same rows must enter those folders again.
TEST(Walk, AWalkStoppedFromOutsideLeavesNothingForTheNext) {
    Window w;
    Model m(w);
    TTreeNode* a = m.Folder("a", 2);
    TTreeNode* b = m.Folder("b", 3);
    m.contents[m.top] = {{"a", a}};
    m.contents[a] = {{"b", b}};
    m.contents[b] = {{"in.txt"}};
    bool cancelInside = true;
    m.walker.WaitIdle = [&] {
        if (cancelInside && w.status.CurrentNode == b) m.walker.Stop = 1;
    };
    m.WalkAll();
    ASSERT_EQ(m.walker.Stop, 1u);
    for (const auto& s : m.seen) EXPECT_NE(s.caption, "in.txt");

    cancelInside = false;
    m.seen.clear();
    m.WalkAll();
    ASSERT_EQ(m.seen.size(), 3u);
    EXPECT_EQ(m.seen[2].caption, "in.txt");
    EXPECT_EQ(m.seen[2].depth, 2);
    EXPECT_EQ(m.seen[2].target, "/t/a/b");
}

TEST(Walk, FalseFromTheCallbackEndsEveryLevel) {
    Window w;
    Model m(w);
    TTreeNode* a = m.Folder("a", 2);
    TTreeNode* b = m.Folder("b", 3);
    m.contents[m.top] = {{"a", a}, {"after.txt"}};
    m.contents[a] = {{"b", b}};
    m.contents[b] = {{"one.txt"}, {"stop.txt"}, {"never.txt"}};
    m.stopAt = "stop.txt";
    m.WalkAll();
    ASSERT_FALSE(m.seen.empty());
    EXPECT_EQ(m.seen.back().caption, "stop.txt");
    EXPECT_EQ(m.seen.back().depth, 2);
    EXPECT_EQ(m.walker.Stop, 1u);
    EXPECT_TRUE(m.walker.StoppedEarly);
    EXPECT_EQ(m.walker.Depth, 0);
    EXPECT_EQ(m.relists, 0);
}

// A stop seen once a row was handed on whole ends the walk; it stopped it
// early only where rows were left, on its own level or on one above.
TEST(Walk, AStopAfterTheLastRowLeavesNothingUndone) {
    struct Case {
        const char* stopAfter;
        bool early;
    };
    for (const Case c : {Case{"first.txt", true}, Case{"inner.txt", true}, Case{"last.txt", false},
                         Case{"\x01", false}}) {
        Window w;
        Model m(w);
        TTreeNode* a = m.Folder("a", 2);
        m.contents[m.top] = {{"first.txt"}, {"a", a}, {"last.txt"}};
        m.contents[a] = {{"inner.txt"}};
        m.stopAfter = c.stopAfter;
        m.WalkAll();
        EXPECT_EQ(m.walker.StoppedEarly, c.early) << c.stopAfter;
        EXPECT_EQ(m.seen.back().caption, c.early ? c.stopAfter : "last.txt");
    }
}

// Names of folders come from the disk: a separator or ".." in a caption
// never makes a target outside the chosen one.
TEST(Walk, FolderCaptionsAreCleanedIntoTheTarget) {
    struct Case {
        const char* caption;
        const char* target;
    };
    const Case cases[] = {{"..", "/t/__"},
                          {".", "/t/_"},
                          {"a/../..", "/t/a_.._.."},
                          {"..\\x", "/t/.._x"},
                          {"", "/t/_"}};
    for (const Case& c : cases) {
        Window w;
        Model m(w);
        TTreeNode* f = m.Folder(c.caption, 2);
        m.contents[m.top] = {{c.caption, f}};
        m.contents[f] = {{"in.txt"}};
        m.WalkAll();
        ASSERT_EQ(m.seen.size(), 2u) << c.caption;
        EXPECT_EQ(m.seen[1].target, c.target) << c.caption;
    }
}

// A scan command copied into the list is entered only when its scan ran;
// either way its level is listed again.
TEST(Walk, CommandRowsWithoutResultsAreNotEntered) {
    Window w;
    Model m(w);
    TTreeNode* command = m.UnscannedCommand();
    m.contents[m.top] = {{"( Generic Scan Results )", command}, {"after.txt"}};
    m.contents[command] = {{"found.txt"}};
    m.WalkAll();
    ASSERT_EQ(m.seen.size(), 2u);
    EXPECT_EQ(m.seen[1].caption, "after.txt");
    EXPECT_EQ(m.opens, 0);
    EXPECT_EQ(m.relists, 1);
}

// A level the walk opens is selected without its command rows: a command
// row is no folder to recover, and opening it starts its scan.
TEST(Walk, CommandRowsOfAnOpenedFolderAreLeftOut) {
    Window w;
    Model m(w);
    TTreeNode* source = m.Folder("Partition1", 2);
    TTreeNode* command = m.UnscannedCommand();
    m.contents[m.top] = {{"Partition1", source}, {"after.txt"}};
    m.contents[source] = {{"( Generic Scan Results )", command}, {"inner.txt"}};
    m.contents[command] = {{"found.txt"}};
    m.WalkAll();
    std::vector<std::string> captions;
    for (const auto& seen : m.seen) captions.push_back(seen.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Partition1", "inner.txt", "after.txt"}));
    EXPECT_EQ(m.opens, 1);
}

}  // namespace
