// The pictures of file types in the lists, with the desktop's icon theme
// (Qt peers on the offscreen platform): a type whose own icon name the
// theme lacks shows the type's generic icon, then the drawn file picture;
// a row is never blank.
#include <QIcon>
#include <QImage>

#include "app/engine.h"
#include "app/tree_images.h"
#include "platform/vcl/qt/icons.h"
#include "platform/vcl/qt/peers.h"
#include "tests/support/app/app_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt/qt_peers_fixture.h"

namespace {

class FileIcons : public apptest::AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(qttest::PeersStarted());
        // The offscreen platform has no desktop theme settings: name the
        // installed theme and where themes lie, as a desktop session does.
        QIcon::setThemeSearchPaths({"/usr/share/icons"});
        QIcon::setThemeName("Adwaita");
        AppTest::SetUp();
    }

    // Whether the picture shown for an index has any visible pixel.
    static bool Visible(int index) {
        const QImage image = vcl::qt::IconOf(Form1->treeImages, index).pixmap(16, 16).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) return true;
        return false;
    }
};

TEST_F(FileIcons, EachTypeShowsTheFirstNameTheThemeHas) {
    ASSERT_TRUE(QIcon::hasThemeIcon("text-x-generic"))
        << "the Adwaita icon theme (adwaita-icon-theme) is needed";
    ASSERT_FALSE(QIcon::hasThemeIcon("text-plain"));
    struct Case {
        const char* extension;
        const char* shown;  // the theme name of the picture shown
    };
    const Case cases[] = {
        {".txt", "text-x-generic"},  // text/plain: Adwaita has only the generic icon
        {".html", "text-html"},      // the type's own icon
        {".png", "image-x-generic"},
    };
    for (const Case& c : cases) {
        for (bool faded : {false, true}) {
            SCOPED_TRACE(std::string(c.extension) + (faded ? " faded" : ""));
            const int index = FileTypeIcon(Form1->treeImages, c.extension, faded);
            ASSERT_GE(index, TREE_IMAGE_COUNT);
            const TCustomImageList::Entry* entry = Form1->treeImages->GetEntry(index);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->themeName.str(), c.shown);
            EXPECT_EQ(entry->faded, faded);
            EXPECT_TRUE(Visible(index));
            // Asked again, the same picture.
            EXPECT_EQ(FileTypeIcon(Form1->treeImages, c.extension, faded), index);
        }
    }
    EXPECT_EQ(FileTypeIcon(Form1->treeImages, ".no-such-type-here", false), -1);
}

TEST_F(FileIcons, ThemeWithoutEitherNameShowsTheDrawnPicture) {
    QIcon::setThemeName("no-such-theme");
    QIcon::setFallbackThemeName("no-such-theme");
    const int index = FileTypeIcon(Form1->treeImages, ".txt", false);
    ASSERT_GE(index, 0);
    const TCustomImageList::Entry* entry = Form1->treeImages->GetEntry(index);
    EXPECT_TRUE(entry->themeName.IsEmpty());
    EXPECT_FALSE(entry->picture.Empty());
    EXPECT_TRUE(Visible(index));
    QIcon::setFallbackThemeName("hicolor");
}

TEST_F(FileIcons, ListedTextFilesHaveAVisiblePicture) {
    ShowMainWindow();
    // The peer's own layout decides where a node is; list it as code does.
    Form1->RunTreeCommand(AddImage(fixtures::PathOf("fat16.img")));
    int checked = 0;
    for (TListItem* row : Form1->Files->Items->Rows()) {
        if (row->StateIndex == -1) continue;
        EXPECT_TRUE(Visible(row->ImageIndex)) << row->Caption.str();
        ++checked;
    }
    EXPECT_GT(checked, 5);
    TListItem* text = apptest::FindRow(Form1->Files, "readme.txt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Form1->treeImages->GetEntry(text->ImageIndex)->themeName.str(), "text-x-generic");
}

}  // namespace
