// Shared set-up of the editor's tests: a program folder and a Windows
// directory of their own, recorded message boxes and launches, and the
// application's three forms created and destroyed as the program does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "editor/about_form.h"
#include "editor/autosign_form.h"
#include "editor/editor_app.h"
#include "editor/editor_form.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/hooks.h"
#include "platform/win32/testing/message_box_recorder.h"
#include "tests/scan/format_db_builder.h"

namespace edtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each call empties the folder, so a test never sees files left by an earlier run of the same
// name.
inline fs::path ScratchFolder(const std::string& name) {
    const char* base = std::getenv("TROVEX_TEST_TMP");
    // TROVEX_TEST_TMP gives the base folder when set.
    fs::path folder = fs::path(base ? base : "/tmp/trovex-editor-tests") / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    // Binary and truncating, so the file holds exactly the given bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder per test, named suite.test, so tests share no files.
        root = ScratchFolder(std::string(info->test_suite_name()) + "." + info->name());
        program = root / "bin";
        windows = root / "config";
        fs::create_directories(program);
        fs::create_directories(windows);
        // The program folder and the Windows directory point into the scratch folder, so the
        // editor reads and writes its database there.
        win32::SetProgramFolderOverride(program.string());
        win32::SetWindowsDirectoryOverride(windows.string());
        // Launches are recorded and reported as successful, and nothing is started.
        win32::SetLauncher([this](const std::vector<std::string>& argv) {
            launches.push_back(argv);
            return true;
        });
        // The application is reset and the dialog script cleared before the forms are created, so
        // each test starts with fresh forms and no scripted dialogs.
        Application->Initialize();
        Application->ResetForTests();
        vcl::DialogScript::Clear();
        CreateEditorForms(Application);
    }

    void TearDown() override {
        // Pending messages are handled first, so they reach the forms before the forms are
        // destroyed.
        Application->ProcessMessages();
        DestroyEditorForms();
        Application->ResetForTests();
        vcl::DialogScript::Clear();
        // The hooks are cleared only after the forms are gone.
        win32::SetLauncher(nullptr);
        win32::SetWindowsDirectoryOverride("");
        win32::SetProgramFolderOverride("");
    }

public:
    // The nine edit fields in the order of the record's fields.
    struct Fields {
        std::string name, extension, signature, offset, sizeScript, footer, maxSize, checkUps,
            group;
        // The defaulted comparison lets a test check all nine fields at once, and PrintTo shows
        // them separated by | when a check fails.
        bool operator==(const Fields&) const = default;
        friend void PrintTo(const Fields& f, std::ostream* os) {
            *os << "{" << f.name << "|" << f.extension << "|" << f.signature << "|" << f.offset
                << "|" << f.sizeScript << "|" << f.footer << "|" << f.maxSize << "|" << f.checkUps
                << "|" << f.group << "}";
        }
    };

protected:
    // Writes each field into its edit, sEdit1 to sEdit9 in the order of Fields.
    static void Type(const Fields& f) {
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
    // Reads the nine edits back in the same order, so Shown() == typed tells whether the fields
    // were left as typed.
    static Fields Shown() {
        auto t = [](TsEdit* e) { return e->GetText().str(); };
        return {t(Form5->sEdit1), t(Form5->sEdit2), t(Form5->sEdit3),
                t(Form5->sEdit4), t(Form5->sEdit5), t(Form5->sEdit6),
                t(Form5->sEdit7), t(Form5->sEdit8), t(Form5->sEdit9)};
    }
    // A click on list item i.
    static void Select(int i) {
        // Click runs the list's click handler with the index just set.
        Form5->sListBox1->ItemIndex = i;
        Form5->sListBox1->Click();
    }
    static std::vector<std::string> ListItems() {
        std::vector<std::string> items;
        for (int i = 0; i < Form5->sListBox1->Items->Count; ++i)
            items.push_back(Form5->sListBox1->Items->Strings[i].str());
        return items;
    }

    // The table file. PoolFile reads vzstr.dat, the pool whose texts the table's records refer to.
    Bytes TableFile() const { return testdb::Builder::Read(program / "vzfmt.dat"); }
    Bytes PoolFile() const { return testdb::Builder::Read(program / "vzstr.dat"); }
    // Both files must match, byte for byte, what the builder produces for the expected records.
    void ExpectFilesOf(testdb::Builder& expected) const {
        EXPECT_EQ(TableFile(), expected.Table());
        EXPECT_EQ(PoolFile(), expected.Pool());
    }

    fs::path root, program, windows;
    // Records each message box and plays back the answers given to Script.
    win32::testing::MessageBoxRecorder boxes;
    std::vector<std::vector<std::string>> launches;
};

}  // namespace edtest
