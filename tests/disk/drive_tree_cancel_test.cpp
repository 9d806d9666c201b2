// A Cancel pressed while a row is recovered (it reaches the copy through the
// window messages that the progress updates serve) makes the row a failure;
// a read into memory hands back what it read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "disk/status/show_progress_record.h"
#include "platform/vcl/calls.h"
#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

using namespace drivetreetest;

namespace {

struct CancelFixture : testing::Test {
    void SetUp() override {
        app = std::make_unique<TApplication>(nullptr);
        progress.Application = app.get();
        progress.Idle = 1;
        extractor.Progress = &progress;
        extractor.Cache = &w.cache;
        extractor.DestinationFolder = testsupport::FreshFolder("cancel").c_str();
    }
    // The Cancel button's click, waiting in the message queue.
    void PressCancelSoon() {
        auto call = std::make_shared<vcl::MainThreadCall>();
        call->fn = [this] {
            ++presses;
            if (extractor.CancelByte) extractor.CancelByte->Raise();
        };
        vcl::Enqueue(call);
    }
    TListItem* Row(const char* caption) {
        for (int i = 0; i < w.files->Items->Count; ++i)
            if (std::string(caption) == w.files->Items->Item[i]->Caption.c_str())
                return w.files->Items->Item[i];
        return nullptr;
    }
    Window w;
    std::unique_ptr<TApplication> app;
    ShowProgressRecord progress{};
    TFileExtractor extractor;
    int presses = 0;
};

TEST_F(CancelFixture, FatFileAndFormatFind) {
    const auto v = fixtures::FindVolume("fat16");
    ASSERT_TRUE(v);
    TTreeNode* source = w.AddImageSource(fixtures::PathOf(v->image));
    ASSERT_TRUE(w.Click(source));
    TListItem* big = Row("big.bin");
    ASSERT_NE(big, nullptr);
    VZ_RecoverRequest request;
    request.SourceNode = source;
    request.FileRow = big;
    // Without a cancel the file comes out; with one it is a failure.
    EXPECT_NE(w.cache.RecoverFile(&extractor, &request), 0u);
    PressCancelSoon();
    EXPECT_EQ(w.cache.RecoverFile(&extractor, &request), 0u);
    EXPECT_EQ(presses, 1);
    // Into memory a cancelled read hands back what it read: the preview
    // shows the part of a text that was read.
    request.Flags = VZ_RECOVER_TO_MEMORY;
    PressCancelSoon();
    const uintptr_t block = w.cache.RecoverFile(&extractor, &request);
    EXPECT_NE(block, 0u);
    std::free(reinterpret_cast<void*>(block));
    EXPECT_EQ(presses, 2);

    TGenericScanResult& store = *w.cache.Slot(0)->Store(SCAN_FORMATS);
    TFoundFile group{}, find{};
    group.Name = store.Pool.Append("bin", 4);
    const uint32_t g = store.Tree.AddChild(TAbstractTree<TFoundFile>::kRoot, &group);
    find.Name = store.Pool.Append("found.bin", 10);
    find.Size = 200000;
    store.Tree.AddChild(g, &find);
    TTreeNode* folder = w.items.AddChildItemEx(source, "bin", 38, SCAN_FORMATS, g);
    ASSERT_TRUE(w.Click(folder));
    request.SourceNode = folder;
    request.FileRow = Row("found.bin");
    request.Flags = 0;
    ASSERT_NE(request.FileRow, nullptr);
    PressCancelSoon();
    EXPECT_EQ(w.cache.RecoverFile(&extractor, &request), 0u);
    EXPECT_EQ(presses, 3);
    EXPECT_NE(w.cache.RecoverFile(&extractor, &request), 0u);
}

// A background recovery reads through a drive of its own; the cancel pointer
// does not keep pointing into it afterwards.
TEST_F(CancelFixture, BackgroundRecoveryLeavesNoDanglingCancelPointer) {
    const auto v = fixtures::FindVolume("fat12");
    ASSERT_TRUE(v);
    TTreeNode* source = w.AddImageSource(fixtures::PathOf(v->image));
    ASSERT_TRUE(w.Click(source));
    VZ_RecoverRequest request;
    request.IsBackgroundRecovery = 1;
    request.SourceNode = source;
    request.FileRow = Row("readme.txt");
    ASSERT_NE(request.FileRow, nullptr);
    EXPECT_NE(w.cache.RecoverFile(&extractor, &request), 0u);
    EXPECT_EQ(extractor.CancelByte, nullptr);
}

}  // namespace
