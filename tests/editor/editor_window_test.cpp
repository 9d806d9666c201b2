// The editor window: its start-up and layout, and the database kept in step
// with the list through Add, Update, Delete and the flush.
#include <algorithm>
#include <cstring>

#include "editor/editor_form.h"
#include "tests/support/bytes.h"
#include "tests/support/editor/editor_fixture.h"
#include "tests/support/files.h"

namespace {

using edtest::Bytes;
using edtest::EditorTest;
using testdb::Builder;
using testdb::Format;

// As typed: a hex signature, a text footer, and numbers as decimal text.
const EditorTest::Fields kZipTyped{"ZIP", ".zip", "0x504b0304", "2",       "[18,D]+30",
                                   "PK",  "1000", "[0,B]==80",  "Archives"};
// What kZipTyped must store: the hex text becomes four bytes, and the footer PK becomes its two
// letters' bytes.
const Format kZip{"ZIP",      ".zip", {0x50, 0x4B, 3, 4}, 2,         "[18,D]+30",
                  {'P', 'K'}, 1000,   "[0,B]==80",        "Archives"};
const Format kExe{"EXE", ".exe", {'M', 'Z'}, 0, "", {}, 0, "", "Programs"};
// Its footer bytes 0x0A, 0x10 show back as 0x0A10.
const Format kPng{"PNG", ".png", {0x89, 'P', 'N', 'G'}, 0, "", {0x0A, 0x10}, 0, "", "Pictures"};

TEST_F(EditorTest, StartUpBuildsTheFormsWithTheirComponents) {
    EXPECT_EQ(Application->MainForm, Form5);
    // Form18 and Form10 follow as the second and third components.
    ASSERT_EQ(Application->ComponentCount, 3);
    EXPECT_EQ(Application->Components[1], Form18);
    EXPECT_EQ(Application->Components[2], Form10);
    EXPECT_EQ(Form5->Caption, "Low-level Scan Configuration Manager");
    EXPECT_EQ(Form18->Caption, "Signature Detection");
    EXPECT_EQ(Form10->Caption, "About ...");
    EXPECT_EQ(Form5->WindowState, wsMaximized);

    struct Expect {
        TForm* form;
        const char* name;
        const char* cls;
        const char* caption;
    };
    // Each component is looked up by name on its own form. A caption is checked only where one is
    // given.
    const Expect table[] = {
        {Form5, "sListBox1", "TsListBox", nullptr},
        {Form5, "sPanel1", "TsPanel", nullptr},
        {Form5, "sGroupBox1", "TsGroupBox", "General info"},
        {Form5, "sLabel2", "TsLabel", "Name"},
        {Form5, "sEdit1", "TsEdit", nullptr},
        {Form5, "sLabel4", "TsLabel", "Signature"},
        {Form5, "sButton7", "TsButton", "Detect"},
        {Form5, "sLabel7", "TsLabel", "Footer"},
        {Form5, "sGroupBox2", "TsGroupBox", "Advanced"},
        {Form5, "sLabel10", "TsLabel", "Size from file"},
        {Form5, "sButton8", "TsButton", "Detect ..."},
        {Form5, "sLabel11", "TsLabel", "Max Size "},
        {Form5, "sLabel1", "TsLabel", "bytes"},
        {Form5, "sLabel12", "TsLabel", "Check-ups"},
        {Form5, "sEdit9", "TsEdit", nullptr},
        {Form5, "sGroupBox3", "TsGroupBox", "Current format"},
        {Form5, "sButton3", "TsButton", "Add Format"},
        {Form5, "sButton4", "TsButton", "Update"},
        {Form5, "sButton5", "TsButton", "Delete"},
        {Form5, "sButton2", "TsButton", "Close"},
        {Form5, "sPanel4", "TsPanel", nullptr},
        {Form5, "sSkinManager1", "TsSkinManager", nullptr},
        {Form5, "MainMenu1", "TMainMenu", nullptr},
        {Form18, "ListBox1", "TListBox", nullptr},
        {Form18, "Button1", "TButton", "&Add File"},
        {Form18, "Button2", "TButton", "&Remove"},
        {Form18, "ProgressBar1", "TProgressBar", nullptr},
        {Form18, "Button6", "TButton", "<  Detect  >"},
        {Form18, "ListView1", "TListView", nullptr},
        {Form18, "Button3", "TButton", "Insert"},
        {Form18, "Button4", "TButton", "Close"},
        {Form18, "Button5", "TButton", "&Settings"},
        {Form18, "odi", "TOpenDialog", nullptr},
        {Form18, "sSkinProvider1", "TsSkinProvider", nullptr},
        {Form10, "Image1", "TImage", nullptr},
        {Form10, "sLabel7", "TsLabel", "Low-level Scan Configuration Manager"},
        {Form10, "sLabel6", "TsLabel", "Powered by ZRN"},
        {Form10, "sButton1", "TsButton", "OK"},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(e.name);
        TComponent* c = e.form->FindComponent(e.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ClassName(), e.cls);
        if (e.caption) {
            // Every entry with a caption is a label, button or group box, so the cast only serves
            // to reach Caption.
            EXPECT_EQ(static_cast<TControl*>(c)->Caption, e.caption);
        }
    }
    // The Close button is hidden, and the settings button is disabled and placed past the form's
    // right edge.
    EXPECT_FALSE(Form5->sButton2->Visible);
    EXPECT_FALSE(Form18->Button5->Enabled);
    EXPECT_GE(Form18->Button5->Left, Form18->Width);

    struct MenuExpect {
        TMenuItem* item;
        const char* caption;
        const char* shortcut;
        bool visible;
    };
    // The recovery item is hidden yet keeps Ctrl+M, which a later test presses.
    const MenuExpect menus[] = {
        {Form5->LaunchKarvoRecovery1, "Launch Karvo Recovery ...", "Ctrl+M", false},
        {Form5->Exit1, "Exit", "", true},
        {Form5->Refresh1, "Refresh", "F5", true},
        {Form5->Detectsignature1, "Automatic signature detection", "Ctrl+S", true},
        {Form5->Shaderdetection1, "Automatic D-Shader detection", "Ctrl+D", true},
        {Form5->FlushUnusedSpace1, "Flush unused space", "Ctrl+F", true},
        {Form5->About1, "About ...", "", true},
    };
    for (const MenuExpect& m : menus) {
        SCOPED_TRACE(m.caption);
        EXPECT_EQ(m.item->Caption, m.caption);
        EXPECT_EQ(ShortCutToText(m.item->ShortCut), m.shortcut);
        EXPECT_EQ(m.item->Visible, m.visible);
    }
}

TEST_F(EditorTest, ShowingListsTheFormatsAndAClickFillsTheFields) {
    Builder db;
    db.Add(kExe).Add(kZip).WriteTo(program);
    Form5->Show();
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"EXE", "ZIP"}));
    // No item is selected after Show.
    EXPECT_EQ(Form5->sListBox1->ItemIndex, -1);
    Select(1);
    // Stored bytes come back as upper-case hex with 0x, and the footer PK as 0x504B.
    EXPECT_EQ(Shown(), (Fields{"ZIP", ".zip", "0x504B0304", "2", "[18,D]+30", "0x504B", "1000",
                               "[0,B]==80", "Archives"}));

    // While a flush runs a click changes nothing.
    Form5->Busy = 1;
    Select(0);
    EXPECT_EQ(Shown().name, "ZIP");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(EditorTest, AddWritesBothFilesAndKeepsOnlyTheGroup) {
    Form5->Show();
    Type(kZipTyped);
    Form5->sButton3->Click();
    Builder expected;
    expected.Add(kZip);
    ExpectFilesOf(expected);
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"ZIP"}));
    // After an add, every field but the group is cleared, and offset and maximum size show 0.
    EXPECT_EQ(Shown(), (Fields{"", "", "", "0", "", "", "0", "", "Archives"}));

    // 'MZ' and '0x4d5a' store the same bytes.
    Type({"EXE", ".exe", "MZ", "0", "", "", "0", "", "Programs"});
    Form5->sButton3->Click();
    expected.Add(kExe);
    ExpectFilesOf(expected);
    Select(1);
    // The second item is EXE: the two bytes of MZ, shown as hex.
    EXPECT_EQ(Shown().signature, "0x4D5A");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(EditorTest, AFieldThatIsNoIntegerStoresNothing) {
    Form5->Show();
    Fields typed = kZipTyped;
    // An empty offset cannot be converted, so Click throws EConvertError.
    typed.offset = "";
    Type(typed);
    EXPECT_THROW(Form5->sButton3->Click(), EConvertError);
    // The throw comes before any save: the table file was never created.
    EXPECT_FALSE(edtest::fs::exists(program / "vzfmt.dat"));
    EXPECT_EQ(Shown(), typed);
}

// The table of a database whose only record was rewritten by an update: the
// old entries stay in the pool ahead of the new ones.
Builder UpdatedInPlace(const Format& before, const Format& after) {
    Builder b;
    b.Add(before).Add(after);
    // Builds the expected bytes by hand: the second record's kRecordSize bytes, counted from its
    // name field, are copied over the first record's.
    Bytes& t = b.Table();
    std::copy_n(t.begin() + static_cast<long>(Builder::At(1, testdb::kName)), testdb::kRecordSize,
                t.begin() + static_cast<long>(Builder::At(0, testdb::kName)));
    // The copied record gets index 0.
    testsupport::Put32(t, Builder::At(0, testdb::kIndex), 0);
    // The second slot is zeroed and the count set to 1, while the pool keeps the texts of both
    // records.
    std::fill_n(t.begin() + static_cast<long>(Builder::At(1, testdb::kName)), testdb::kRecordSize,
                0);
    b.SetCount(1);
    return b;
}

TEST_F(EditorTest, UpdateLeavesDeadBytesThatTheFlushRemoves) {
    Builder db;
    db.Add(kExe).WriteTo(program);
    Form5->Show();
    Select(0);
    Type({"EXE2", ".exe", "0x4D5A90", "0", "", "", "0", "", "Programs"});
    boxes.Script({IDOK});
    Form5->sButton4->Click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "Do you want to update selected format?");
    EXPECT_EQ(boxes.Calls()[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    const Format exe2{"EXE2", ".exe", {'M', 'Z', 0x90}, 0, "", {}, 0, "", "Programs"};
    // The update rewrites the one record and adds the new texts, leaving the old ones in the pool.
    Builder updated = UpdatedInPlace(kExe, exe2);
    ExpectFilesOf(updated);

    Form5->KeyInput('F', TShiftState{ssCtrl});  // Flush unused space
    Builder flushed;
    flushed.Add(exe2);
    // After the flush, the files equal a database built from exe2 alone.
    ExpectFilesOf(flushed);
    // Busy is back to 0 once the flush ends.
    EXPECT_EQ(Form5->Busy, 0);
}

TEST_F(EditorTest, UpdateAnsweredWithCancelChangesNothing) {
    Builder db;
    db.Add(kExe).WriteTo(program);
    Form5->Show();
    Select(0);
    Form5->sEdit1->Text = "Other";
    boxes.Script({IDCANCEL});
    Form5->sButton4->Click();
    // Cancel leaves both files byte for byte as written.
    ExpectFilesOf(db);
}

TEST_F(EditorTest, DeleteFlushesWithOrWithoutTheRecord) {
    Builder db;
    db.Add(kExe).Add(kZip).Add(kPng).WriteTo(program);
    Form5->Show();
    Select(1);
    boxes.Script({IDOK});
    // Answered OK: ZIP, the second item, is removed and the files are flushed.
    Form5->sButton5->Click();
    Builder kept;
    kept.Add(kExe).Add(kPng);
    ExpectFilesOf(kept);
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"EXE", "PNG"}));
    Select(1);
    // PNG is now the second item.
    EXPECT_EQ(Shown().footer, "0x0A10");

    // Cancel keeps the record; the flush still runs.
    boxes.Script({IDCANCEL});
    Form5->sButton5->Click();
    ExpectFilesOf(kept);
    // One box per delete click.
    EXPECT_EQ(boxes.Count(), 2u);
}

TEST_F(EditorTest, UpdateAndDeleteWithoutASelectionDoNothing) {
    Builder db;
    db.Add(kExe).WriteTo(program);
    Form5->Show();
    // Nothing is selected after Show, so neither button asks anything or writes.
    Form5->sButton4->Click();
    Form5->sButton5->Click();
    EXPECT_EQ(boxes.Count(), 0u);
    ExpectFilesOf(db);
}

// A multithreaded scan holds a signature, and each script with its NUL, in
// kFormatFieldRoom bytes: a longer field is refused with a box, nothing is
// written and the typed fields stay; a field that just fits is stored.
TEST_F(EditorTest, AFieldLongerThanAScanHoldsIsRefused) {
    std::string hexPairs;
    // kFormatFieldRoom hex pairs make exactly kFormatFieldRoom bytes, the whole room for a
    // signature.
    for (uint32_t i = 0; i < kFormatFieldRoom; ++i) hexPairs += "A5";
    struct Case {
        const char* what;
        std::string EditorTest::Fields::*field;
        std::string text;
        const char* refusal;  // nullptr: stored
    };
    // A signature may fill the room, but a script needs a byte for its NUL: kFormatFieldRoom − 1
    // characters fit and kFormatFieldRoom do not. The extra 5A puts the hex signature one byte
    // over.
    const Case cases[] = {
        {"hex signature that fits", &Fields::signature, "0x" + hexPairs, nullptr},
        {"hex signature a byte over", &Fields::signature, "0x" + hexPairs + "5A", "signature"},
        {"text signature a byte over", &Fields::signature, std::string(kFormatFieldRoom + 1, 'S'),
         "signature"},
        {"size script that fits", &Fields::sizeScript, std::string(kFormatFieldRoom - 1, '1'),
         nullptr},
        {"size script a byte over", &Fields::sizeScript, std::string(kFormatFieldRoom, '1'),
         "size script"},
        {"check-ups a byte over", &Fields::checkUps, std::string(kFormatFieldRoom, '1'),
         "check-up script"},
    };
    Builder db;
    db.Add(kExe).WriteTo(program);
    Form5->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.Clear();
        // A snapshot per case, since each case that fits adds a record and changes the table.
        const Bytes table = TableFile();
        Fields typed = kZipTyped;
        // Only the case's field changes; the rest come from kZipTyped.
        typed.*c.field = c.text;
        Type(typed);
        Form5->sButton3->Click();
        if (c.refusal == nullptr) {
            EXPECT_EQ(boxes.Count(), 0u);
            // A stored case shows no box and changes the table.
            EXPECT_NE(TableFile(), table);
            continue;
        }
        ASSERT_EQ(boxes.Count(), 1u);
        // Each refusal box begins with The, then the field's name, then is longer.
        EXPECT_EQ(boxes.Calls()[0].text.rfind(std::string("The ") + c.refusal + " is longer", 0),
                  0u)
            << boxes.Calls()[0].text;
        EXPECT_EQ(TableFile(), table);
        EXPECT_EQ(Shown(), typed);
    }

    // Update is held to the same room.
    const Bytes table = TableFile();
    Select(0);
    // Starts from the selected record's fields, so only the check-ups are too long.
    Fields typed = Shown();
    typed.checkUps = std::string(kFormatFieldRoom, '1');
    Type(typed);
    boxes.Clear();
    boxes.Script({IDOK});
    Form5->sButton4->Click();
    // The confirm box comes first, then the refusal.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text.rfind("The check-up script is longer", 0), 0u);
    EXPECT_EQ(TableFile(), table);
}

TEST_F(EditorTest, AFullTableTellsTheUserAndKeepsTheTypedFields) {
    Builder db;
    // 999 records with empty signatures and scripts.
    for (int i = 0; i < 999; ++i) db.Add({"F" + std::to_string(i), ".f", {}, 0, "", {}, 0, "", ""});
    db.WriteTo(program);
    Form5->Show();
    ASSERT_EQ(Form5->sListBox1->Items->Count, 999);
    Type(kZipTyped);
    // With 999 records the add is refused by one box that mentions full.
    Form5->sButton3->Click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find("full"), std::string::npos);
    EXPECT_EQ(Shown(), kZipTyped);
    // Nothing is written: the files still hold the 999 records.
    ExpectFilesOf(db);
}

// A change that cannot be stored or saved leaves the files as they were and
// the typed fields for another try.
TEST_F(EditorTest, AFailedChangeKeepsTheFilesAndTheTypedFields) {
    Builder db;
    db.Add(kExe).WriteTo(program);
    Form5->Show();
    Type(kZipTyped);

    // The pool lives in the page allocator and must grow for the new texts.
    win32::FailNextVirtualAllocations(1000);
    Form5->sButton3->Click();
    // Failures are switched off again, so only the add met them.
    win32::FailNextVirtualAllocations(0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "Not enough memory to store the format. Nothing was changed.");
    EXPECT_EQ(Shown(), kZipTyped);
    // Both files are unchanged and the typed fields are kept.
    ExpectFilesOf(db);

    // The temporary file of the pool cannot be created: one box names it and
    // gives the system's reason.
    edtest::fs::create_directory(program / "vzstr.dat.tmp");
    boxes.Clear();
    Form5->sButton3->Click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "The format database could not be saved (" +
                                         (program / "vzstr.dat.tmp").string() +
                                         " cannot be written: Access is denied); the files "
                                         "keep their previous content.");
    EXPECT_EQ(Shown(), kZipTyped);
    ExpectFilesOf(db);
    // The list does not change either when the save fails.
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"EXE"}));

    edtest::fs::remove(program / "vzstr.dat.tmp");
    // With the folder gone, the same kept fields are added by a plain click.
    Form5->sButton3->Click();
    Builder both;
    both.Add(kExe).Add(kZip);
    ExpectFilesOf(both);
}

TEST_F(EditorTest, ADamagedDatabaseIsRefusedAndNotOverwritten) {
    Builder db;
    db.Add(kExe).SetRef(0, testdb::kName, 0, 500);  // runs past the pool
    db.WriteTo(program);
    Form5->Show();
    // Show finds the damage and reports it in one box with an empty caption, and the list stays
    // empty.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "");
    EXPECT_NE(boxes.Calls()[0].text.find("damaged"), std::string::npos);
    EXPECT_TRUE(ListItems().empty());

    Type(kZipTyped);
    Form5->sButton3->Click();
    Form5->KeyInput('F', TShiftState{ssCtrl});
    // One box each for the load, the refused add and the refused flush.
    EXPECT_EQ(boxes.Count(), 3u);
    // The damaged files are left exactly as written.
    ExpectFilesOf(db);
    EXPECT_EQ(Shown(), kZipTyped);

    // Once the files are sound again, the editor works on them.
    Builder sound;
    sound.Add(kExe).WriteTo(program);
    // Refresh reloads from disk, and the sound files load.
    Form5->Refresh1->Click();
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"EXE"}));
}

// Each file the editor cannot open or write is named in its one message,
// with the system's reason: no box with the reason alone. The paths fail for
// any user: a folder stands where a file should be.
TEST_F(EditorTest, AFileThatCannotBeOpenedOrWrittenIsNamedWithTheReason) {
    Builder db;
    db.Add(kExe).Add(kZip).WriteTo(program);
    Form5->Show();
    ASSERT_EQ(boxes.Count(), 0u);

    // The flush writes the table's temporary file after the pool's.
    edtest::fs::create_directory(program / "vzfmt.dat.tmp");
    // Only the index is set, which is enough to choose the record Delete works on.
    Form5->sListBox1->ItemIndex = 0;
    boxes.Script({IDOK});
    Form5->sButton5->Click();
    // The confirm box, then one box naming the table's temporary file and the reason.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, "The format database could not be flushed (" +
                                         (program / "vzfmt.dat.tmp").string() +
                                         " cannot be written: Access is denied); the files "
                                         "keep their previous content.");
    // Neither file changed.
    ExpectFilesOf(db);
    edtest::fs::remove(program / "vzfmt.dat.tmp");

    // A folder in place of the pool: the database cannot be read.
    edtest::fs::remove(program / "vzstr.dat");
    // With a folder in place of vzstr.dat, Refresh cannot read the database.
    edtest::fs::create_directory(program / "vzstr.dat");
    boxes.Clear();
    Form5->Refresh1->Click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "The format database cannot be read (" +
                                         (program / "vzstr.dat").string() +
                                         " cannot be opened: Access is denied). It was not "
                                         "loaded, and it will not be changed until it loads.");
    EXPECT_TRUE(ListItems().empty());
}

TEST_F(EditorTest, AMissingFileLeavesTheStoreForTheNextAdd) {
    Builder db;
    db.Add(kExe).WriteTo(program);
    Form5->Show();
    // The pool file is removed while the editor has the database loaded.
    edtest::fs::remove(program / "vzstr.dat");
    // F5 refreshes: the missing file leaves an empty list and no box.
    Form5->KeyInput(VK_F5, TShiftState{});
    EXPECT_TRUE(ListItems().empty());
    Type(kZipTyped);
    Form5->sButton3->Click();
    Builder expected;
    expected.Add(kExe).Add(kZip);
    // The add writes both files again, with EXE from the earlier load ahead of ZIP.
    ExpectFilesOf(expected);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(EditorTest, TheHiddenShortcutStartsTheRecoveryProgramByItsPath) {
    // An empty file at the program's path is enough, since the recorded launcher starts nothing.
    testsupport::WriteText(program / "trovex", "");
    Form5->Show();
    // Ctrl+M works although its menu item is hidden.
    Form5->KeyInput('M', TShiftState{ssCtrl});
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_FALSE(launched[0].empty());
    // The last argument is the program's full path in the program folder.
    EXPECT_EQ(launched[0].back(), (program / "trovex").string());

    Form10->sLabel5->Click();
    ASSERT_EQ(launched.size(), 2u);
    // The label in the about box launches kMakerWebAddress.
    EXPECT_EQ(launched[1].back(), kMakerWebAddress);
}

TEST_F(EditorTest, TheSignatureDialogFillsSignatureAndOffsetOnlyOnInsert) {
    const auto a = program / "a.bin", b = program / "b.bin";
    // Both files carry the same nine-byte text at offset 10, after 10 filler bytes.
    testsupport::WriteText(a, std::string(10, 'x') + "SIGNATURE" + std::string(100, 'a'));
    testsupport::WriteText(b, std::string(10, 'y') + "SIGNATURE" + std::string(100, 'b'));
    Form5->Show();
    auto choose = [&](bool insert) {
        // The script runs when the dialog is shown modally. It adds both files, detects, selects
        // the first result and presses Insert or Close.
        vcl::DialogScript::PushModal([&, insert](TCustomForm*) {
            Form18->ListBox1->Items->Add(a.string().c_str());
            Form18->ListBox1->Items->Add(b.string().c_str());
            Form18->Button6->Click();
            Form18->ListView1->Selected = Form18->ListView1->Items->Item[0];
            (insert ? Form18->Button3 : Form18->Button4)->Click();
            return mrNone;
        });
    };
    choose(false);
    // The Detect button opens the dialog. Closing without Insert leaves the signature empty and
    // the offset 0.
    Form5->sButton7->Click();
    EXPECT_EQ(Shown().signature, "");
    EXPECT_EQ(Shown().offset, "0");

    choose(true);
    // Ctrl+S opens the same dialog. Insert fills the signature with the shared text in hex and the
    // offset with 10, the length of the filler.
    Form5->KeyInput('S', TShiftState{ssCtrl});
    EXPECT_EQ(Shown().signature, "0x5349474E4154555245");
    EXPECT_EQ(Shown().offset, "10");
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
