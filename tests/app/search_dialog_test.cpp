// The Search dialog on screen (Qt peers on the offscreen platform): it opens
// with its mask ticked and "*" in the mask box, and the mask the user types
// is the mask searched for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/main_form.h"
#include "app/search_form.h"
#include "platform/vcl/qt/peers.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/files.h"
#include "tests/support/qt/qt_peers_fixture.h"
#include "tests/support/scratch.h"

namespace {

class SearchDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::PeersStarted());
        program = testsupport::FreshFolder("SearchDialog");
        win32::SetProgramFolderOverride(program.string());
        Application->Initialize();
        dialog = std::make_unique<TForm4>(Application);
        dialog->Params = &params;
    }
    void TearDown() override {
        dialog.reset();
        win32::SetProgramFolderOverride("");
    }

    void Open() {
        dialog->Show();
        vcl::qt::SyncAll();
        Application->ProcessMessages();
    }

    // Keys typed into the mask box as a user types them.
    void Type(const QString& text) {
        auto* box = qobject_cast<QComboBox*>(vcl::qt::WidgetOf(dialog->sComboBox1));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->lineEdit(), nullptr);
        box->lineEdit()->selectAll();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box->lineEdit(), &press);
            vcl::qt::SyncAll();
            Application->ProcessMessages();
        }
        EXPECT_EQ(box->lineEdit()->text(), text);
    }

    std::filesystem::path program;
    VZ_SearchParams params;
    std::unique_ptr<TForm4> dialog;
};

TEST_F(SearchDialog, OpensWithTheMaskTickedAndAStar) {
    Open();
    auto* tick = qobject_cast<QCheckBox*>(vcl::qt::WidgetOf(dialog->sCheckBox4));
    auto* box = qobject_cast<QComboBox*>(vcl::qt::WidgetOf(dialog->sComboBox1));
    ASSERT_NE(tick, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(tick->isChecked());
    EXPECT_EQ(box->currentText(), "*");
}

TEST_F(SearchDialog, TheTypedMaskIsSearchedFor) {
    // Masks from an earlier search are in the box's list.
    testsupport::WriteText(program / "search_history.dat", "*.txt\r\n*.bin\r\n");
    Open();
    Type("*.JPG");
    dialog->sButton1->Click();
    EXPECT_EQ(params.MaskEnabled, 1);
    EXPECT_EQ(params.Mask, "*.JPG");
    // A mask that is in the list is taken as typed too.
    Open();
    Type("*.bin");
    dialog->sButton1->Click();
    EXPECT_EQ(params.Mask, "*.bin");
}

}  // namespace
