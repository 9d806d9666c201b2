/*
 * Tests the scripted file, folder and message-box dialogs. Each test queues answers in
 * vcl::DialogScript or in the fixture's boxes sink, runs the dialog, then checks the chosen names,
 * the results and what was recorded. One Execute uses up one queued answer, so tests end with
 * Pending() at zero to show that no answer was left over or missing. The filter parser is checked
 * on its own. One test shows that a message box raised from a worker thread still reaches the
 * sink.
 */
#include <memory>
#include <string>
#include <vector>

#include "tests/support/vcl/vcl_fixture.h"

namespace {

using Dialogs = VclTest;

TEST_F(Dialogs, ScriptedOpenDialogReturnsTheFile) {
    TForm form(nullptr);
    // The form is passed as the owner, and nothing here deletes the dialog.
    auto* open = new TOpenDialog(&form);
    open->Filter =
        "Raw Image / Container (*.00*, *.img, *.dd)|*.00*;*.img;*.dd|All Files (*.*)|*.*";
    open->FilterIndex = 2;
    // Two answers are queued in order: an accepted file for the first Execute and a cancel for the
    // second.
    vcl::DialogScript::PushFile(true, "/tmp/disk.img");
    vcl::DialogScript::PushFile(false, "");
    EXPECT_TRUE(open->Execute());
    EXPECT_EQ(open->FileName, "/tmp/disk.img");
    EXPECT_EQ(open->Files->Count, 1);
    EXPECT_FALSE(open->Execute());
    EXPECT_EQ(open->FileName, "/tmp/disk.img");  // a cancel keeps the last name
    EXPECT_EQ(vcl::DialogScript::Pending(), 0u);
}

TEST_F(Dialogs, SeveralChosenFilesOnlyWhenTheOptionAllowsThem) {
    using Names = std::vector<AnsiString>;
    struct Case {
        const char* what;
        bool save;
        bool multi;
        Names chosen;
        bool accepted;
        AnsiString fileName;
        Names files;
    };
    // Each case gives the dialog kind, whether multi-select is on, the names the script chooses,
    // and the expected result, FileName and Files list. In the save case two names are offered,
    // but only the first is kept, with the default extension added: "/s/a" becomes "/s/a.img".
    const Case cases[] = {
        {"several",
         false,
         true,
         {"/s/a.jpg", "/s/b c.jpg", "/s/d.jpg"},
         true,
         "/s/a.jpg",
         {"/s/a.jpg", "/s/b c.jpg", "/s/d.jpg"}},
        {"one of several allowed", false, true, {"/s/a.jpg"}, true, "/s/a.jpg", {"/s/a.jpg"}},
        {"several without the option",
         false,
         false,
         {"/s/a.jpg", "/s/b.jpg"},
         true,
         "/s/a.jpg",
         {"/s/a.jpg"}},
        {"a save dialog names one file",
         true,
         true,
         {"/s/a", "/s/b"},
         true,
         "/s/a.img",
         {"/s/a.img"}},
        {"none is a cancel", false, true, {}, false, "/old.jpg", {"/old.jpg"}},
    };
    for (const Case& c : cases) {
        // A TSaveDialog is held through a TOpenDialog pointer, so both kinds go through the same
        // checks.
        std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(nullptr)
                                                   : new TOpenDialog(nullptr));
        dialog->DefaultExt = "img";
        // The old name and list are set first so the cancel case can show they survive: an empty
        // choice returns false and leaves "/old.jpg" in both.
        dialog->FileName = "/old.jpg";
        dialog->Files->Add("/old.jpg");
        // Without multi-select the default options stay, and of two chosen files only the first is
        // kept.
        if (c.multi) dialog->Options = TOpenOptions{ofHideReadOnly, ofAllowMultiSelect};
        vcl::DialogScript::PushFiles(c.chosen);
        EXPECT_EQ(dialog->Execute(), c.accepted) << c.what;
        EXPECT_EQ(dialog->FileName, c.fileName) << c.what;
        Names files;
        for (int i = 0; i < dialog->Files->Count; ++i) files.push_back(dialog->Files->Strings[i]);
        EXPECT_EQ(files, c.files) << c.what;
    }
    EXPECT_EQ(vcl::DialogScript::Pending(), 0u);

    // A later single choice replaces the earlier list.
    TOpenDialog open(nullptr);
    open.Options = TOpenOptions{ofAllowMultiSelect};
    vcl::DialogScript::PushFiles({"/s/a.jpg", "/s/b.jpg"});
    // The first Execute takes the two-file choice and the second takes this single file, so the
    // list shrinks from 2 to 1.
    vcl::DialogScript::PushFile(true, "/s/c.jpg");
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.Files->Count, 2);
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.Files->Count, 1);
    EXPECT_EQ(open.Files->Strings[0], "/s/c.jpg");
}

TEST_F(Dialogs, SaveDialogAddsTheDefaultExtension) {
    struct Case {
        const char* typed;
        const char* ext;
        const char* result;
    };
    // A typed extension is kept, a leading dot in DefaultExt is not doubled, an empty DefaultExt
    // adds nothing, and a dot in a folder name does not count as an extension.
    const Case cases[] = {{"/tmp/a", "img", "/tmp/a.img"},
                          {"/tmp/a.bin", "img", "/tmp/a.bin"},
                          {"/tmp/a", ".img", "/tmp/a.img"},
                          {"/tmp/a", "", "/tmp/a"},
                          {"/tmp/dir.d/a", "img", "/tmp/dir.d/a.img"}};
    for (const Case& c : cases) {
        TSaveDialog save(nullptr);
        save.DefaultExt = c.ext;
        vcl::DialogScript::PushFile(true, c.typed);
        EXPECT_TRUE(save.Execute());
        EXPECT_EQ(save.FileName, c.result);
    }
}

TEST_F(Dialogs, FolderDialogAndTheLog) {
    TsPathDialog folder(nullptr);
    vcl::DialogScript::PushFile(true, "/tmp/target");
    EXPECT_TRUE(folder.Execute());
    EXPECT_EQ(folder.Path, "/tmp/target");
    TOpenDialog open(nullptr);
    EXPECT_FALSE(open.Execute());  // no script and no display: cancelled
    // The log names each dialog kind in the order it ran, including the cancelled open that had no
    // script.
    EXPECT_EQ(vcl::DialogScript::Log(), (std::vector<AnsiString>{"folder", "open"}));
}

TEST_F(Dialogs, FilterPairs) {
    // The filter is split at bars into description and pattern pairs, with the text kept as typed,
    // double space included. A trailing piece without a pattern makes no pair, so "dangling" and
    // the empty string give none.
    auto pairs = vcl::ParseDialogFilter("Raw Image / Container  (*.img)|*.img");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, "Raw Image / Container  (*.img)");
    EXPECT_EQ(pairs[0].second, "*.img");
    EXPECT_EQ(vcl::ParseDialogFilter("A|*.a|B|*.b").size(), 2u);
    EXPECT_EQ(vcl::ParseDialogFilter("dangling").size(), 0u);
    EXPECT_EQ(vcl::ParseDialogFilter("").size(), 0u);
}

TEST_F(Dialogs, ScriptedMessageBoxes) {
    // Only the first box is scripted. The second falls back to its default button, IDYES for
    // MB_YESNO, and both calls are recorded.
    boxes.Script({IDNO});
    EXPECT_EQ(Application->MessageBox("Overwrite?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(Application->MessageBox("Again?", "Question", MB_YESNO), IDYES);  // default button
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, "Overwrite?");
}

TEST_F(Dialogs, MessageBoxFromAWorkerReachesTheSink) {
    int answer = 0;
    std::thread worker(
        [&] { answer = MessageBoxA(nullptr, "from a worker", "Error", MB_OK | MB_ICONERROR); });
    worker.join();
    // With no script, the MB_OK box answers IDOK.
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(boxes.Calls().at(0).caption, "Error");
}

}  // namespace
