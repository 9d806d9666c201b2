/*
 * Gives each editor test fresh program and config folders under its scratch folder and sets them
 * as the win32 layer's folder overrides. The application and the editor forms are created only
 * after that, and TearDown takes them down before clearing the overrides. Helpers type into
 * Form5's nine edits, read them back and drive its list box. Others compare the two files the
 * editor writes into the program folder with what a builder gives.
 */
#include "tests/support/editor/editor_fixture.h"

#include "platform/win32/hooks.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace edtest {

void EditorTest::SetUp() {
    root = testsupport::FreshFolderForThisTest();
    program = root / "bin";
    windows = root / "config";
    fs::create_directories(program);
    fs::create_directories(windows);
    // Set before CreateEditorForms, so the forms are created with these folders in place.
    win32::SetProgramFolderOverride(program.string());
    win32::SetWindowsDirectoryOverride(windows.string());
    Application->Initialize();
    Application->ResetForTests();
    vcl::DialogScript::Clear();
    CreateEditorForms(Application);
}

void EditorTest::TearDown() {
    // Pending messages are processed while the forms still exist, before they are destroyed.
    Application->ProcessMessages();
    DestroyEditorForms();
    Application->ResetForTests();
    vcl::DialogScript::Clear();
    // Emptied only after the forms are gone.
    win32::SetWindowsDirectoryOverride("");
    win32::SetProgramFolderOverride("");
}

void EditorTest::Type(const Fields& f) {
    Form5->sEdit1->Text = f.name.c_str();
    Form5->sEdit2->Text = f.extension.c_str();
    Form5->sEdit3->Text = f.signature.c_str();
    Form5->sEdit4->Text = f.offset.c_str();
    Form5->sEdit5->Text = f.sizeScript.c_str();
    Form5->sEdit6->Text = f.footer.c_str();
    Form5->sEdit7->Text = f.maxSize.c_str();
    Form5->sEdit8->Text = f.checkUps.c_str();
    Form5->sEdit9->Text = f.group.c_str();
}

EditorTest::Fields EditorTest::Shown() {
    auto t = [](TsEdit* e) { return e->GetText().str(); };
    // Read back in the same order as Type writes them, so Shown() after Type(f) can be compared
    // with f.
    return {t(Form5->sEdit1), t(Form5->sEdit2), t(Form5->sEdit3),
            t(Form5->sEdit4), t(Form5->sEdit5), t(Form5->sEdit6),
            t(Form5->sEdit7), t(Form5->sEdit8), t(Form5->sEdit9)};
}

void EditorTest::Select(int i) {
    Form5->sListBox1->ItemIndex = i;
    // Click() comes after ItemIndex, so the handler sees the new selection.
    Form5->sListBox1->Click();
}

std::vector<std::string> EditorTest::ListItems() {
    std::vector<std::string> items;
    for (int i = 0; i < Form5->sListBox1->Items->Count; ++i)
        items.push_back(Form5->sListBox1->Items->Strings[i].str());
    return items;
}

Bytes EditorTest::TableFile() const { return testsupport::ReadBytes(program / "vzfmt.dat"); }

Bytes EditorTest::PoolFile() const { return testsupport::ReadBytes(program / "vzstr.dat"); }

void EditorTest::ExpectFilesOf(testdb::Builder& expected) const {
    // Table and pool are compared byte for byte with the builder's output.
    EXPECT_EQ(TableFile(), expected.Table());
    EXPECT_EQ(PoolFile(), expected.Pool());
}

}  // namespace edtest
