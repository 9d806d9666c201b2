// The preview dispatcher on rows of the fixture volumes, read through the
// source cache: which preview a row's name chooses, what the caption says in
// each refusal, the size limit, and the main window's handlers (the busy
// gate, "Enable Preview", a click on a search hit).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/preview/preview_handlers.h"
#include "app/preview/preview_reason.h"
#include "app/preview/preview_texts.h"
#include "core/tavro/settings/settings.h"
#include "disk/items/file_row.h"
#include "disk/status/show_progress_record.h"
#include "platform/win32/errors.h"
#include "tests/support/app/preview_fixture.h"
#include "tests/support/disk/drive_tree_window.h"
#include "tests/support/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/device_map.h"

using namespace previewtest;

namespace {

// Line breaks as a text view shows them do not matter for the comparison.
std::string Normalised(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string Bytes(const std::vector<uint8_t>& v, size_t n) {
    return std::string(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

// The members of the main window that the handlers read, under their names.
struct FakeForm {
    explicit FakeForm(drivetreetest::Window& w) {
        Files = w.files.get();
        trDrives = w.tree.get();
        sPageControl1 = new TsPageControl(owner.get());
        for (int i = 0; i < 3; ++i) (new TsTabSheet(owner.get()))->PageControl = sPageControl1;
        sLabel2 = new TsLabel(owner.get());
        sLabel3 = new TsLabel(owner.get());
        sRichEdit1 = new TsRichEdit(owner.get());
        sRichEdit2 = new TsRichEdit(owner.get());
        Image1 = new TImage(owner.get());
        Image2 = new TImage(owner.get());
        sListView2 = new TsListView(owner.get());
        S1 = new TMenuItem(owner.get());
        sLabel2->Caption = "untouched";
    }
    std::unique_ptr<TForm> owner = std::make_unique<TForm>(nullptr);
    TListView* Files;
    TTreeView* trDrives;
    TsPageControl* sPageControl1;
    TsLabel *sLabel2, *sLabel3;
    TsRichEdit *sRichEdit1, *sRichEdit2;
    TImage *Image1, *Image2;
    TsListView* sListView2;
    TMenuItem* S1;
    HWND Handle = nullptr;
    TTreeNode* CurrentResultNode = nullptr;
    struct {
        std::atomic<uint8_t> Loading{0}, Recovering{0}, Searching{0}, Previewing{0}, SavingImage{0};
    } Busy;
};

// A text file in the root of every fixture volume (2000 bytes).
const std::string kTextFile = "Привет мир.txt";

class Dispatch : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_FALSE(fixtures::Dir().empty()) << "TROVEX_FIXTURES is not set";
        volume = fixtures::FindVolume(GetParam());
        ASSERT_TRUE(volume.has_value());
        Use({});
        extractor.Cache = &w.cache;
        extractor.Status = &w.status;
        player.Init(&extractor);  // no sound module in this program folder
        source = w.AddImageSource(fixtures::PathOf(volume->image));
        ASSERT_TRUE(w.Click(source));
    }
    void TearDown() override {
        player.Shutdown();
        LeaveProgramFolder();
    }
    void Use(const std::map<std::string, std::string>& settings, bool withSound = false) {
        UseProgramFolder(testsupport::FreshFolder("dispatch_" + std::to_string(++folders)),
                         settings, withSound);
    }

    TListItem* Row(const std::string& caption) {
        for (int i = 0; i < w.files->Items->Count; ++i)
            if (w.files->Items->Item[i]->Caption.str() == caption) return w.files->Items->Item[i];
        ADD_FAILURE() << "no row " << caption;
        return nullptr;
    }
    // The row selected alone, as a click leaves it.
    TListItem* Select(const std::string& caption) {
        w.files->ClearSelection();
        TListItem* row = Row(caption);
        if (row) row->Selected = true;
        return row;
    }

    bool Preview(TListItem* row, TreeNodeData* itemData = nullptr, TTreeNode* node = nullptr) {
        TPreviewRequest request;
        request.SourceNode = node ? node : source;
        request.FileRow = row;
        request.CaptionLabel = panel.caption;
        request.TextView = panel.text;
        request.ImageView = panel.image;
        request.OnLayout = [this](TObject* sender) {
            EXPECT_EQ(sender, nullptr);
            ++layouts;
        };
        request.List = w.files.get();
        request.ItemData = itemData;
        return player.PreviewFile(&request);
    }

    std::string Caption() const { return panel.caption->Caption.str(); }
    bool Warning() const { return panel.caption->Font->Color == kPreviewWarningColor; }
    std::string Shown() const { return Normalised(panel.text->Lines->GetText().str()); }
    std::vector<uint8_t> Content(const std::string& path) {
        auto entry = fixtures::Find(fixtures::Manifest(volume->name), path);
        if (!entry) return {};
        return entry->Content().value_or(std::vector<uint8_t>{});
    }

    drivetreetest::Window w;
    std::optional<fixtures::Volume> volume;
    TTreeNode* source = nullptr;
    TFileExtractor extractor;
    TPlayer player;
    Panel panel;
    Reports reports;  // after the window's handler, so that this one is installed
    int layouts = 0;
    int folders = 0;
    // The main window's controls for the handler tests; alive until the
    // player has shut down, as in the window.
    std::unique_ptr<FakeForm> fake;
};

TEST_P(Dispatch, TextRowShowsTheFileThroughTheCache) {
    const std::vector<uint8_t> content = Content(kTextFile);
    ASSERT_FALSE(content.empty());
    ASSERT_TRUE(Preview(Select(kTextFile)));
    EXPECT_EQ(Caption(), kTextFile);
    EXPECT_FALSE(Warning());
    EXPECT_TRUE(panel.text->Visible);
    EXPECT_FALSE(panel.image->Visible);
    EXPECT_TRUE(Shown() == Normalised(Bytes(content, content.size())))
        << "the text differs from the file";
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(player.Data, nullptr) << "a shown text keeps no block";

    // With a smaller text limit only the start arrives.
    Use({{"Preview.MaxTextSizeKb", "100"}});
    ASSERT_TRUE(Preview(Select(kTextFile)));
    EXPECT_TRUE(Shown() == Normalised(Bytes(content, 100)));
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

// Cancel pressed while a text is read (the read lets the window serve its
// messages): the text view shows what was read, not a refusal.
TEST_P(Dispatch, ACancelledReadOfATextShowsWhatWasRead) {
    ShowProgressRecord progress{nullptr, nullptr, 1, nullptr, nullptr, Application};
    extractor.Progress = &progress;
    bool pressed = false;
    vcl::PostToMainThread([&] {
        if (extractor.CancelByte) extractor.CancelByte->Raise();
        pressed = extractor.CancelByte != nullptr;
    });
    const bool shown = Preview(Select(kTextFile));
    extractor.Progress = nullptr;
    Application->ProcessMessages();
    ASSERT_TRUE(pressed) << "the read served no messages before it ended";
    EXPECT_TRUE(shown);
    EXPECT_EQ(Caption(), kTextFile);
    EXPECT_TRUE(panel.text->Visible);
    EXPECT_FALSE(Shown().empty());
    EXPECT_EQ(player.Data, nullptr);
}

struct Route {
    const char* name;
    bool shown;
    bool textVisible;
    int reported;  // text number of the report, 0 for none
};

TEST_P(Dispatch, TheNameChoosesThePreview) {
    const Route routes[] = {
        {"notes.txt", true, true, 0},    {"README", true, true, 0},
        {"archive.zip", true, true, 0},  {"dir.v2\\README", true, true, 0},
        {"PHOTO.JPG", false, false, 82},  // text data are no picture
        {"song.wav", false, false, 85},   // no sound module here
        {"data.IFF", false, false, 82},   // the picture preview comes first and fails
    };
    TListItem* row = Select(kTextFile);
    ASSERT_NE(row, nullptr);
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        reports.lines.clear();
        row->Caption = r.name;
        EXPECT_EQ(Preview(row), r.shown);
        EXPECT_EQ(Caption(), r.shown ? std::string(r.name) : PreviewText(kTextCannotPreview).str());
        EXPECT_EQ(Warning(), !r.shown);
        EXPECT_EQ(panel.text->Visible, r.textVisible);
        EXPECT_FALSE(panel.image->Visible);
        EXPECT_EQ(player.Data, nullptr);
        if (r.reported)
            EXPECT_TRUE(reports.Has(PreviewText(r.reported).str()))
                << testing::PrintToString(reports.lines);
        else
            EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
    }
}

TEST_P(Dispatch, SoundDataTheModuleCannotOpenFailWithoutAMessage) {
    if (testsupport::Env("SDL_AUDIODRIVER") != "dummy")
        GTEST_FAIL() << "the test needs SDL's dummy audio driver";
    player.Shutdown();
    Use({}, true);
    player.Init(&extractor);
    ASSERT_TRUE(player.Ready);
    TListItem* row = Select(kTextFile);
    row->Caption = "song.mp3";
    EXPECT_FALSE(Preview(row));
    EXPECT_EQ(Caption(), PreviewText(kTextCannotPreview).str());
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
    EXPECT_EQ(player.Sound, nullptr);
    EXPECT_EQ(player.Data, nullptr);
}

TEST_P(Dispatch, RefusalsTellWhy) {
    TListItem* file = Select(kTextFile);
    // A shown preview first, so that each refusal has something to take away.
    auto showSomething = [&] {
        w.files->ClearSelection();
        file->Selected = true;
        ASSERT_TRUE(Preview(file));
    };
    const std::string selectFile = PreviewText(kTextSelectFile).str();

    showSomething();
    EXPECT_FALSE(Preview(nullptr));
    EXPECT_EQ(Caption(), selectFile);
    EXPECT_FALSE(Warning());
    EXPECT_FALSE(panel.text->Visible);

    showSomething();
    Row("Café.txt")->Selected = true;  // two rows selected
    EXPECT_FALSE(Preview(file));
    EXPECT_EQ(Caption(), selectFile);

    showSomething();
    TListItem* folder = Select("docs");
    EXPECT_FALSE(Preview(folder));
    EXPECT_EQ(Caption(), selectFile);

    showSomething();
    TreeNodeData command = *TreeNodeDataOf(source);
    command.ItemType = ITEM_TYPE_COMMAND;
    EXPECT_FALSE(Preview(file, &command));
    EXPECT_EQ(Caption(), selectFile);
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);

    showSomething();
    TTreeNode* bare = w.tree->Items->AddChild(nullptr, "no record");
    EXPECT_FALSE(Preview(file, nullptr, bare));
    EXPECT_EQ(Caption(), PreviewText(kTextNoItemData).str());
    EXPECT_TRUE(Warning());
    EXPECT_TRUE(
        reports.Has("TPlayer::PreviewFile=> Memory allocation error detected. "
                    "\n(TreeNodeData*)Selected->Data=0 !"))
        << testing::PrintToString(reports.lines);
    EXPECT_FALSE(panel.text->Visible);
    EXPECT_EQ(layouts, 5);
}

struct LimitCase {
    const char* setting;  // Preview.MaxFileSizeMb
    const char* size;     // the size the row lists
    bool tooLarge;
};

TEST_P(Dispatch, SizeLimitIsCheckedBeforeAnythingIsRead) {
    const LimitCase cases[] = {
        {"1", "1048577", true}, {"1", "1048576", false},      {"0", "1", true},
        {"0", "0", false},      {"2047", "4294967296", true}, {"-3", "1", true},
    };
    TListItem* row = Select(kTextFile);
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " MB, " + c.size + " bytes");
        Use({{"Preview.MaxFileSizeMb", c.setting}});
        row->SubItems->Strings[static_cast<int>(FileColumn::FullSize)] = c.size;
        Preview(row);
        EXPECT_EQ(Caption() == PreviewText(kTextTooLarge).str(), c.tooLarge) << Caption();
        EXPECT_EQ(player.Data, nullptr);
    }
}

TEST_P(Dispatch, FilesClickGoesThroughTheBusyGate) {
    FakeForm& form = *(fake = std::make_unique<FakeForm>(w));
    w.tree->Selected = source;
    Select(kTextFile);
    const TNotifyEvent layout = [this](TObject*) { ++layouts; };

    form.Busy.Recovering = 1;
    PreviewOnFilesClick(form, player, layout);
    EXPECT_EQ(form.sLabel2->Caption.str(), "untouched");
    form.Busy.Recovering = 0;

    form.Busy.Previewing = 1;  // another preview still reads
    PreviewOnFilesClick(form, player, layout);
    EXPECT_EQ(form.sLabel2->Caption.str(), "untouched");
    form.Busy.Previewing = 0;

    PreviewOnFilesClick(form, player, layout);
    EXPECT_EQ(form.sLabel2->Caption.str(), kTextFile);
    EXPECT_EQ(form.sPageControl1->ActivePageIndex, 1);
    EXPECT_EQ(form.Busy.Previewing.load(), 0);
    EXPECT_EQ(layouts, 1);

    // Files of a folder whose parent a running scan fills pass the gate.
    TTreeNode* results = w.tree->Items->AddChild(nullptr, "results");
    TTreeNode* folder = w.tree->Items->AddChild(results, "folder");
    folder->Data = TreeNodeDataOf(source);
    form.CurrentResultNode = results;
    w.tree->Selected = folder;
    form.Busy.Loading = 1;
    form.sLabel2->Caption = "untouched";
    PreviewOnFilesClick(form, player, layout);
    EXPECT_EQ(form.sLabel2->Caption.str(), kTextFile);
    EXPECT_EQ(form.Busy.Loading.load(), 1);
    folder->Data = nullptr;

    // With the preview switched off a click changes nothing.
    Use({{"Preview.Enable", "false"}});
    form.Busy.Loading = 0;
    w.tree->Selected = source;
    form.sLabel2->Caption = "untouched";
    PreviewOnFilesClick(form, player, layout);
    EXPECT_EQ(form.sLabel2->Caption.str(), "untouched");
}

TEST_P(Dispatch, SearchHitClickResetsThePreviousPreview) {
    FakeForm& form = *(fake = std::make_unique<FakeForm>(w));
    w.tree->Selected = source;
    Select(kTextFile);
    PreviewOnFilesClick(form, player, nullptr);
    ASSERT_TRUE(form.sRichEdit1->Visible);

    // A hit row in the search list with the hit's own item data.
    TListItem* hit = form.sListView2->Items->Add();
    TListItem* listed = Row("Café.txt");
    hit->Caption = listed->Caption;
    hit->Data = listed->Data;
    for (int i = 0; i < listed->SubItems->Count; ++i)
        hit->SubItems->Add(listed->SubItems->Strings[i]);
    hit->StateIndex = 0;
    hit->Selected = true;
    PreviewOnSearchHitClick(form, player, TreeNodeDataOf(source), nullptr);
    EXPECT_EQ(form.sLabel2->Caption.str(), PreviewText(kTextSelectFile).str());
    EXPECT_FALSE(form.sRichEdit1->Visible);
    EXPECT_EQ(form.sLabel3->Caption.str(), "Café.txt");
    EXPECT_TRUE(form.sRichEdit2->Visible);
    EXPECT_EQ(form.Busy.Previewing.load(), 0);
}

TEST_P(Dispatch, EnablePreviewToggle) {
    FakeForm& form = *(fake = std::make_unique<FakeForm>(w));
    form.sLabel3->Caption = "search caption";
    form.S1->Checked = false;  // the item has just cleared its mark
    PreviewOnEnableToggle(form);
    EXPECT_FALSE(Settings::ReadBool("Preview.Enable", true));
    EXPECT_EQ(form.sLabel2->Caption.str(), "");
    EXPECT_EQ(form.sLabel3->Caption.str(), "");
    form.S1->Checked = true;
    PreviewOnEnableToggle(form);
    EXPECT_TRUE(Settings::ReadBool("Preview.Enable", false));
    EXPECT_TRUE(form.S1->Checked);
}

// A file with a sector that cannot be read is not previewed, in either
// file system: the caption says why in the warning colour, and the message
// list names the file with the same reason.
TEST_P(Dispatch, AFileWithAnUnreadableSectorTellsWhyInThePane) {
    const std::vector<uint8_t> content = Content(kTextFile);
    ASSERT_GT(content.size(), 1024u);
    const std::vector<uint8_t> image = testsupport::ReadBytes(fixtures::PathOf(volume->image));
    const auto at = std::search(image.begin(), image.end(), content.begin(), content.end());
    ASSERT_NE(at, image.end());
    const uint64_t third = static_cast<uint64_t>(at - image.begin()) / 512 + 2;
    const std::string folder = testsupport::FreshFolder("dispatch_bad_" + GetParam());
    testsupport::WriteText(folder + "/devices.ini",
                           "[devices]\nC:=" + fixtures::PathOf(volume->image) +
                               "\nC:.BadSectors=" + std::to_string(third) + "\n");
    const testsupport::ScopedDeviceMap devices(folder + "/devices.ini");
    TTreeNode* letter = w.tree->Items->AddChild(nullptr, "C:");
    TreeNodeData* record = NewTreeNodeData();
    record->ItemType = ITEM_TYPE_SOURCE;
    record->Source.DriveLetter = 'C';
    letter->Data = record;
    ASSERT_TRUE(w.Click(letter));
    TListItem* row = Select(kTextFile);
    ASSERT_NE(row, nullptr);
    reports.lines.clear();

    EXPECT_FALSE(Preview(row, nullptr, letter));
    const std::string pane = "This file cannot be previewed: ";
    ASSERT_EQ(Caption().rfind(pane, 0), 0u) << Caption();
    const std::string why = Caption().substr(pane.size());
    EXPECT_EQ(why,
              "512 bytes of its " + std::to_string(content.size()) + " bytes could not be read.");
    EXPECT_TRUE(Warning());
    EXPECT_FALSE(panel.text->Visible);
    EXPECT_EQ(player.Data, nullptr);
    // One line, naming the file: the read itself reports nothing of its own.
    EXPECT_EQ(reports.lines, (std::vector<std::string>{"The file C:/" + kTextFile +
                                                       " cannot be previewed: " + why}));
}

INSTANTIATE_TEST_SUITE_P(Volumes, Dispatch, testing::Values("fat16", "ntfs512"));

// What the caption and the message list say for each way a memory read can
// fall short of the whole file; a code that is no failed read of the source
// (left behind by something else) says nothing.
class UnreadableReasons : public testing::Test {
protected:
    void SetUp() override { UseProgramFolder(testsupport::FreshFolder("dispatch_reasons")); }
    void TearDown() override { LeaveProgramFolder(); }
};

TEST_F(UnreadableReasons, EachShortfallNamesItsCause) {
    auto outcome = [](uint64_t size, uint64_t written, uint64_t unreadable, RecoverCut cut,
                      bool overwritten) {
        RecoverOutcome o;
        o.Size = size;
        o.Written = written;
        o.AddUnreadable(1024, unreadable);
        o.Cut = cut;
        o.Overwritten = overwritten;
        return o;
    };
    RecoverOutcome outside = outcome(2000, 0, 0, RecoverCut::None, false);
    outside.FirstClusterOutside(1, 4000);
    RecoverOutcome broken = outcome(2000, 2000, 0, RecoverCut::None, false);
    broken.AddUnlinked(1024);
    broken.AddGap(1024, 1);
    RecoverOutcome joined = outcome(2000, 2000, 0, RecoverCut::None, false);
    joined.JoinAt(1024, "big.bin");
    const struct {
        RecoverOutcome outcome;
        DWORD error;
        const char* reason;
    } cases[] = {
        {outcome(2000, 2000, 0, RecoverCut::None, false), ERROR_SUCCESS, ""},
        {outcome(2000, 2000, 0, RecoverCut::None, false), ERROR_ALREADY_EXISTS, ""},
        {outcome(2000, 2000, 0, RecoverCut::None, false), ERROR_CRC,
         "Data error (cyclic redundancy check)"},
        {outcome(2000, 2000, 512, RecoverCut::None, false), ERROR_SUCCESS,
         "512 bytes of its 2000 bytes could not be read"},
        // The memory read left the size out: the row's size counts.
        {outcome(0, 0, 512, RecoverCut::None, false), ERROR_SUCCESS,
         "512 bytes of its 3000 bytes could not be read"},
        {outcome(2000, 1024, 0, RecoverCut::SourceEnds, false), ERROR_SUCCESS,
         "the disk or image ends before it does"},
        {outcome(2000, 1024, 512, RecoverCut::SourceEnds, false), ERROR_CRC,
         "the disk or image ends before it does"},
        {outcome(2000, 2000, 0, RecoverCut::None, false), ERROR_HANDLE_EOF,
         "the disk or image ends before it does"},
        {outcome(2000, 1024, 0, RecoverCut::ChainEnds, false), ERROR_SUCCESS,
         "the volume holds only 1024 bytes of its 2000 bytes"},
        {outcome(2000, 0, 0, RecoverCut::PastVolumeEnd, false), ERROR_SUCCESS,
         "the volume holds only 0 bytes of its 2000 bytes"},
        {outcome(2000, 0, 0, RecoverCut::None, true), ERROR_CRC,
         "its data has been overwritten by another file"},
        {outside, ERROR_SUCCESS,
         "its first cluster 1 lies outside the volume's clusters 2 to 4000"},
        // A file whose chain the table breaks, or one pieced around other
        // files' clusters, is read whole as the recovery takes it: the
        // preview shows it, as a recovery keeps it.
        {broken, ERROR_SUCCESS, ""},
        // Nor is one whose chain runs into another's: it is shown, and its
        // caption gives the recovery's words for it.
        {joined, ERROR_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(PreviewUnreadableReason(c.outcome, 3000, c.error), c.reason);
    }
}

}  // namespace
