// Fixture of the main window's tests: a program folder of its own (a
// Settings.ini naming English and the English language file), recorded
// message boxes, and the application's forms created and destroyed as the
// program does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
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

// The message list's rows, without the leading blank.
std::vector<std::string> LogLines();

TTreeNode* FindChild(TTreeNode* parent, const std::string& caption);
TListItem* FindRow(TListView* list, const std::string& caption);

class AppTest : public ::testing::Test {
protected:
    // Extra lines for section MAIN of Settings.ini.
    virtual std::string ExtraSettings() const { return ""; }

    void SetUp() override;
    void TearDown() override;

    // Shows the main window as the message loop does at start.
    void ShowMainWindow() { Form1->Show(); }

    // Where a node's caption is on the tree (its parents expanded first).
    static bool PointOf(TTreeNode* node, int& x, int& y);

    // A left click on a node's caption: the button goes down and comes up.
    void Click(TTreeNode* node);

    // Adds an image through the open dialog, as the user does.
    TTreeNode* AddImage(const std::string& path);

    // Shows the main window, adds an image and clicks it, so that its
    // volume is listed; the image's node, or null (a failure of the test).
    TTreeNode* ListImage(const std::string& path);

    // Serves the window until the scan thread has ended and the window is
    // idle again, then joins the thread; a hang ends the program.
    static void WaitForScanThread();

    // Serves the window until the scan of either engine has ended: the scan
    // thread's, or the multithreaded engine's.
    static void WaitForEngine(bool multithreaded);

    // Selects every row of the file list but the volume's own files and the
    // command rows, and recovers them into `target` as the Recover button does.
    static void RecoverAll(const std::filesystem::path& target);

    // Whether the main window would close now (the close is not carried out).
    static bool Closable();

    std::filesystem::path program;
    win32::testing::MessageBoxRecorder boxes;
};

}  // namespace apptest
