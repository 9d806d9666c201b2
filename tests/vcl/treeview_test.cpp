/*
 * Exercises the tree-view control through a fixture that creates a fresh TsTreeView for each test.
 * The fixture also logs every deletion, expand and collapse event as "verb text" strings. Most
 * tests call Build to make a fixed five-node tree, then compare the log, node properties or
 * hit-test results with expected values. Selection, sorting, mouse, custom-draw and worker-thread
 * tests attach their own handlers on top of the fixture's. TearDown releases the tree before
 * VclTest::TearDown runs.
 */
#include <string>
#include <thread>
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

class TreeTest : public VclTest {
protected:
    // The handlers capture this, so each one appends to the fixture's log, and OnExpanding reads
    // allowExpand at the moment it fires.
    void SetUp() override {
        VclTest::SetUp();
        tree = std::make_unique<TsTreeView>(nullptr);
        tree->OnDeletion = [this](TObject*, TTreeNode* n) {
            log.push_back("del " + n->Text.str());
        };
        tree->OnExpanding = [this](TObject*, TTreeNode* n, bool& allow) {
            log.push_back("expanding " + n->Text.str());
            // The allow flag decides whether the expansion goes ahead;
            // RefusedExpansionLeavesTheNodeClosed sets allowExpand to false to veto it.
            allow = allowExpand;
        };
        tree->OnExpanded = [this](TObject*, TTreeNode* n) {
            log.push_back("expanded " + n->Text.str());
        };
        // The collapsing handler leaves its flag as it came, so a collapse is never vetoed here.
        tree->OnCollapsing = [this](TObject*, TTreeNode* n, bool&) {
            log.push_back("collapsing " + n->Text.str());
        };
        tree->OnCollapsed = [this](TObject*, TTreeNode* n) {
            log.push_back("collapsed " + n->Text.str());
        };
    }
    void TearDown() override {
        tree.reset();
        VclTest::TearDown();
    }
    // a(a1(a11), a2), b
    void Build() {
        // a11 and a2 are not kept in members; tests reach them through their parents or by index.
        a = tree->Items->AddChild(nullptr, "a");
        a1 = tree->Items->AddChild(a, "a1");
        tree->Items->AddChild(a1, "a11");
        tree->Items->AddChild(a, "a2");
        b = tree->Items->AddChild(nullptr, "b");
        // The log is cleared last, so each test's expectations count only the events that follow
        // the building of the tree.
        log.clear();
    }
    std::unique_ptr<TsTreeView> tree;
    std::vector<std::string> log;
    bool allowExpand = true;
    TTreeNode* a = nullptr;
    TTreeNode* a1 = nullptr;
    TTreeNode* b = nullptr;
};

TEST_F(TreeTest, StructureAndNavigation) {
    Build();
    // Items->Count counts nodes at every level (a, a1, a11, a2, b = 5), while a->Count counts only
    // a's direct children.
    EXPECT_EQ(tree->Items->Count, 5);
    EXPECT_EQ(a->Count, 2);
    EXPECT_EQ(a1->Parent, a);
    EXPECT_EQ(b->Parent, nullptr);
    EXPECT_EQ(b->Index, 1);
    // Levels start at 0 for roots, so a11, a child of a child, is at level 2.
    EXPECT_EQ(a1->getFirstChild()->Level, 2);
    EXPECT_EQ(a->Item[1]->Text, "a2");
    // Items->Item indexes the nodes in depth-first order: a=0, a1=1, a11=2, a2=3, b=4. The same
    // order gives b's AbsoluteIndex of 4.
    EXPECT_EQ(tree->Items->Item[3]->Text, "a2");
    EXPECT_EQ(b->AbsoluteIndex, 4);
    EXPECT_TRUE(a->HasChildren);
    EXPECT_FALSE(b->HasChildren);
    b->HasChildren = true;  // an expand button without children
    EXPECT_TRUE(b->HasChildren);
    std::vector<std::string> order;
    // GetNext walks depth-first in pre-order across all levels, even though a is still closed
    // here.
    for (TTreeNode* n = tree->Items->GetFirstNode(); n; n = n->GetNext())
        order.push_back(n->Text.str());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a1", "a11", "a2", "b"}));
}

TEST_F(TreeTest, ExpandAndCollapseFireTheirEventsInOrder) {
    Build();
    a->Expand(false);
    // The second Expand on an already open node fires no events. Setting Expanded to true
    // afterwards goes through the same path as Expand, which is where the last two log entries
    // come from.
    a->Expand(false);  // already open: nothing
    a->Collapse(false);
    a->Expanded = true;
    EXPECT_EQ(log, (std::vector<std::string>{"expanding a", "expanded a", "collapsing a",
                                             "collapsed a", "expanding a", "expanded a"}));
}

TEST_F(TreeTest, RefusedExpansionLeavesTheNodeClosed) {
    Build();
    allowExpand = false;
    // The handler vetoes, so only "expanding a" is logged, with no "expanded a", and the node
    // stays closed.
    a->Expand(false);
    EXPECT_FALSE(a->Expanded);
    EXPECT_EQ(log, (std::vector<std::string>{"expanding a"}));
}

TEST_F(TreeTest, ExpandWithoutChildrenAsksNothing) {
    Build();
    // b has no children and HasChildren is false, so no event fires and the node stays closed.
    b->Expand(false);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(b->Expanded);
}

TEST_F(TreeTest, RecursiveExpandOpensEveryLevel) {
    Build();
    // Expand(true) opens the node's descendants as well, so a1 ends up open too.
    a->Expand(true);
    EXPECT_TRUE(a->Expanded);
    EXPECT_TRUE(a1->Expanded);
}

TEST_F(TreeTest, ClearAnnouncesEveryNodeChildrenFirst) {
    Build();
    // Deletions are announced from the last root backwards and, within a subtree, children before
    // their parent: first b, then a2, then a11 before a1, and a last.
    tree->Items->Clear();
    EXPECT_EQ(tree->Items->Count, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"del b", "del a2", "del a11", "del a1", "del a"}));
}

TEST_F(TreeTest, DeleteAndDeleteChildrenAnnounceEachNode) {
    Build();
    // Delete announces the whole subtree bottom-up. DeleteChildren then removes only a2 and keeps
    // a, leaving a and b, so the total count is 2.
    a1->Delete();
    EXPECT_EQ(log, (std::vector<std::string>{"del a11", "del a1"}));
    log.clear();
    a->DeleteChildren();
    EXPECT_EQ(log, (std::vector<std::string>{"del a2"}));
    EXPECT_EQ(a->Count, 0);
    EXPECT_EQ(tree->Items->Count, 2);
}

TEST_F(TreeTest, DeletingTheSelectedNodeClearsTheSelection) {
    Build();
    tree->Selected = a1;
    EXPECT_TRUE(a1->Selected);
    // Deleting an ancestor of the selected node also clears the tree's selection.
    a->Delete();
    EXPECT_EQ(tree->Selected, nullptr);
}

TEST_F(TreeTest, SelectionByCodeAsksAndTells) {
    Build();
    std::vector<std::string> events;
    bool allow = true;
    // The ok flag returned from OnChanging vetoes the change; allow is read each time, so the test
    // can switch it between calls.
    tree->OnChanging = [&](TObject*, TTreeNode* n, bool& ok) {
        events.push_back("changing " + n->Text.str());
        ok = allow;
    };
    tree->OnChange = [&](TObject*, TTreeNode* n) { events.push_back("change " + n->Text.str()); };
    // Setting a node's Selected flag asks and tells just as setting tree->Selected does.
    // Re-selecting b fires nothing, and the vetoed move to a logs only "changing a" and keeps b
    // selected.
    b->Selected = true;
    tree->Selected = b;  // same node: nothing
    allow = false;
    tree->Selected = a;
    EXPECT_EQ(tree->Selected, b);
    EXPECT_EQ(events, (std::vector<std::string>{"changing b", "change b", "changing a"}));
    EXPECT_EQ(tree->Selected->Text, "b");
}

// Returns the texts of the direct children only, in order, by following sibling links from the
// first child.
std::vector<std::string> Texts(TTreeNode* parent) {
    std::vector<std::string> out;
    for (TTreeNode* n = parent->getFirstChild(); n; n = n->getNextSibling())
        out.push_back(n->Text.str());
    return out;
}

// AlphaSort compares without regard to case, so the order becomes "a" < "A2" < "B" < "c". With no
// argument it sorts only the root's direct children. AlphaSort(true) also sorts c's children.
TEST_F(TreeTest, AlphaSortSortsOneLevelIgnoringCase) {
    TTreeNode* root = tree->Items->AddChild(nullptr, "root");
    TTreeNode* c = tree->Items->AddChild(root, "c");
    for (const char* t : {"z", "y"}) tree->Items->AddChild(c, t);
    for (const char* t : {"B", "a", "A2"}) tree->Items->AddChild(root, t);
    root->AlphaSort();
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"a", "A2", "B", "c"}));
    EXPECT_EQ(Texts(c), (std::vector<std::string>{"z", "y"}));  // not recursive
    root->AlphaSort(true);
    EXPECT_EQ(Texts(c), (std::vector<std::string>{"y", "z"}));
}

TEST_F(TreeTest, OnCompareDecidesTheOrder) {
    TTreeNode* root = tree->Items->AddChild(nullptr, "root");
    for (const char* t : {"b", "Lost", "a"})
        tree->Items->AddChild(root, t)->ImageIndex = std::string(t) == "Lost" ? 39 : 33;
    int calls = 0;
    // "Lost files" nodes go to the end of their level.
    tree->OnCompare = [&](TObject* sender, TTreeNode* x, TTreeNode* y, int data, int& result) {
        ++calls;
        EXPECT_EQ(sender, tree.get());
        EXPECT_EQ(data, 0);
        if ((x->ImageIndex == 39) != (y->ImageIndex == 39))
            result = x->ImageIndex == 39 ? 1 : -1;
        else
            result = vcl::AnsiCompareText(x->Text, y->Text);
    };
    root->AlphaSort();
    EXPECT_GT(calls, 0);
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"a", "b", "Lost"}));
}

TEST_F(TreeTest, CustomSortPassesItsData) {
    TTreeNode* root = tree->Items->AddChild(nullptr, "root");
    for (const char* t : {"1", "3", "2"}) tree->Items->AddChild(root, t);
    // CustomSort passes its second argument to each comparison as the LPARAM; with 1 the sign is
    // flipped, which gives 3, 2, 1.
    root->CustomSort(
        [](TTreeNode* x, TTreeNode* y, LPARAM descending) {
            int r = vcl::AnsiCompareText(x->Text, y->Text);
            return descending ? -r : r;
        },
        1);
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"3", "2", "1"}));
}

TEST_F(TreeTest, NodeAtAPointFollowsTheVisibleRows) {
    Build();
    // Rows are 18 pixels high, so y=20 falls in the second visible row. After a is expanded the
    // rows are a 0–17, a1 18–35, a2 36–53 and b 54–71, so y=80 is below the last row and y=-3 is
    // above the first.
    tree->ItemHeight = 18;
    tree->Indent = 19;
    struct Case {
        int x, y;
        const char* text;  // nullptr: no node there
    };
    EXPECT_EQ(tree->GetNodeAt(25, 5), a);
    EXPECT_EQ(tree->GetNodeAt(25, 20), b);  // a is closed: b is the second row
    a->Expand(false);
    // Child rows are probed at x=45 and roots at x=25. The cases expect no node at x=2 or x=600,
    // even inside a row.
    const Case cases[] = {{25, 5, "a"},      {45, 20, "a1"},  {45, 38, "a2"},    {25, 56, "b"},
                          {25, 80, nullptr}, {2, 5, nullptr}, {600, 5, nullptr}, {25, -3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TTreeNode* n = tree->GetNodeAt(c.x, c.y);
        if (c.text) {
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->Text, c.text);
        } else {
            EXPECT_EQ(n, nullptr);
        }
    }
}

TEST_F(TreeTest, MouseUpReachesTheHandlerWithItsArguments) {
    Build();
    // RightClickSelect lets the right button select the node under the point. With a closed, (25,
    // 20) is b's row, so b is already selected when OnMouseUp runs.
    tree->RightClickSelect = true;
    TMouseButton seen = mbLeft;
    int seenX = -1, seenY = -1;
    TTreeNode* selectedAtUp = nullptr;
    tree->OnMouseUp = [&](TObject*, TMouseButton button, TShiftState, int x, int y) {
        seen = button;
        seenX = x;
        seenY = y;
        selectedAtUp = tree->Selected;
    };
    tree->MouseDown(mbRight, TShiftState(), 25, 20);
    tree->MouseUp(mbRight, TShiftState(), 25, 20);
    EXPECT_EQ(seen, mbRight);
    EXPECT_EQ(seenX, 25);
    EXPECT_EQ(seenY, 20);
    EXPECT_EQ(selectedAtUp, b);
}

TEST_F(TreeTest, CustomDrawChoosesFontColourAndStyle) {
    Build();
    tree->Font->Color = clBlack;
    // Only b's pre-paint changes the canvas font. DrawFontFor returns the font in effect after
    // that stage. Drawing a after b shows that b's navy bold does not carry over.
    tree->OnAdvancedCustomDrawItem = [](TCustomTreeView* sender, TTreeNode* node, TCustomDrawState,
                                        vcl::TCustomDrawStage stage, bool&, bool& defaultDraw) {
        EXPECT_EQ(stage, cdPrePaint);
        if (node->Text == "b") {
            sender->Canvas->Font->Color = clNavy;
            sender->Canvas->Font->Style = TFontStyles() << fsBold;
        }
        defaultDraw = true;
    };
    vcl::FontInfo fb = tree->DrawFontFor(b);
    vcl::FontInfo fa = tree->DrawFontFor(a);
    EXPECT_EQ(fb.Color, clNavy);
    EXPECT_TRUE(fb.Style.Contains(fsBold));
    EXPECT_EQ(fa.Color, clBlack);  // each item starts from the control's font
    EXPECT_FALSE(fa.Style.Contains(fsBold));
}

// The worker adds 50 children while the main thread pumps messages until done is set. The test
// expects OnAddition to run on the main thread; madeOn holds the thread of the last addition only.
TEST_F(TreeTest, NodesAddedFromAWorkerAreMadeOnTheMainThread) {
    TTreeNode* root = tree->Items->AddChild(nullptr, "root");
    std::thread::id madeOn;
    tree->OnAddition = [&](TObject*, TTreeNode*) { madeOn = std::this_thread::get_id(); };
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) tree->Items->AddChild(root, AnsiString(i));
        done = true;
    });
    while (!done) Application->ProcessMessages();
    worker.join();
    EXPECT_EQ(root->Count, 50);
    // Child 49 reads "49", so the children keep the order in which the worker added them.
    EXPECT_EQ(root->Item[49]->Text, "49");
    EXPECT_EQ(madeOn, std::this_thread::get_id());
}

}  // namespace
