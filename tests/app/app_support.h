// Shared set-up of the main window's tests: a program folder of its own (a
// Settings.ini naming English and the English language file), recorded
// message boxes, and the application's forms created and destroyed as the
// program does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dialog_forms.h"
#include "app/engine_types.h"
#include "app/main_form.h"
#include "app/progress_form.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/hooks.h"
#include "platform/win32/testing/message_box_recorder.h"

namespace apptest {

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A fresh folder under TROVEX_TEST_TMP.
inline std::filesystem::path ScratchFolder(const std::string& name) {
    std::filesystem::path base = Env("TROVEX_TEST_TMP");
    if (base.empty()) base = std::filesystem::temp_directory_path() / "trovex_app_tests";
    std::filesystem::path folder = base / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The message list's rows, without the leading blank.
inline std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (TListItem* row : Form1->sListView1->Items->Rows())
        lines.push_back(row->Caption.str().substr(1));
    return lines;
}

inline TTreeNode* FindChild(TTreeNode* parent, const std::string& caption) {
    if (!parent) return nullptr;
    for (int i = 0; i < parent->Count; ++i)
        if (parent->Item[i]->Text == caption.c_str()) return parent->Item[i];
    return nullptr;
}

inline TListItem* FindRow(TListView* list, const std::string& caption) {
    for (TListItem* row : list->Items->Rows())
        if (row->Caption == caption.c_str()) return row;
    return nullptr;
}

class AppTest : public ::testing::Test {
protected:
    // Extra lines for section MAIN of Settings.ini.
    virtual std::string ExtraSettings() const { return ""; }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        program = ScratchFolder(std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::create_directories(program / "Languages");
        std::filesystem::copy_file(std::filesystem::path(Env("TROVEX_SOURCE_DIR")) /
                                       "core/tavro/text/data/Languages/English.txt",
                                   program / "Languages/English.txt");
        WriteText(program / "Settings.ini",
                  "[MAIN]\nUI.Language.CurrentLanguage=English\nPreview.TempFolder=" +
                      (program / "preview").string() + "\n" + ExtraSettings());
        win32::SetProgramFolderOverride(program.string());
        Application->Initialize();
        Application->ResetForTests();
        vcl::DialogScript::Clear();
        CreateApplicationForms(Application);
    }

    void TearDown() override {
        Application->ProcessMessages();
        DestroyApplicationForms();
        Application->ResetForTests();
        vcl::DialogScript::Clear();
        win32::SetProgramFolderOverride("");
    }

    // Shows the main window as the message loop does at start.
    void ShowMainWindow() { Form1->Show(); }

    // Where a node's caption is on the tree (its parents expanded first).
    static bool PointOf(TTreeNode* node, int& x, int& y) {
        for (TTreeNode* p = node->GetParent(); p; p = p->GetParent())
            if (!p->Expanded) p->Expand(false);
        TCustomTreeView* tree = Form1->trDrives;
        int row = 0;
        TTreeNode* n = tree->TopItem() ? tree->TopItem() : tree->Items->GetFirstNode();
        for (; n && n != node; n = n->GetNextVisible()) ++row;
        if (!n) return false;
        y = row * tree->ItemHeight + tree->ItemHeight / 2;
        x = (node->GetLevel() + (tree->ShowRoot ? 1 : 0)) * tree->Indent + 4;
        return true;
    }

    // A left click on a node's caption: the button goes down and comes up.
    void Click(TTreeNode* node) {
        int x = 0, y = 0;
        ASSERT_TRUE(PointOf(node, x, y));
        Form1->TreeClickState = 0;
        Form1->trDrives->MouseDown(mbLeft, TShiftState(), x, y);
        Form1->trDrives->MouseUp(mbLeft, TShiftState(), x, y);
    }

    // Adds an image through the open dialog, as the user does.
    TTreeNode* AddImage(const std::string& path) {
        vcl::DialogScript::PushFile(true, path.c_str());
        Form1->AddImage(Form1);
        TTreeNode* group = Form1->ItemManager->ImagesGroup;
        return group && group->Count > 0 ? group->Item[group->Count - 1] : nullptr;
    }

    std::filesystem::path program;
    win32::testing::MessageBoxRecorder boxes;
};

}  // namespace apptest
