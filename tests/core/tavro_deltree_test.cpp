// Removal of a folder tree: everything inside goes, links are removed as
// links, and nothing outside the folder is touched.
#include <filesystem>
#include <string>

#include "core/tavro/text/deltree.h"
#include "tests/support/core/tavro_fixture.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Tests DeleteDirectoryTree against real folders under the fixture's scratch folder. It returns
// false for a missing folder or an empty path, and it removes a folder with everything inside. It
// removes symbolic links as links, so the files they point at, inside or outside the tree,
// survive. Touch writes a small file so that a folder is not empty.
class FolderRemoval : public tavrotest::ProgramFolderTest {
protected:
    void Touch(const std::string& path) { testsupport::WriteText(path, "data"); }
};

TEST_F(FolderRemoval, MissingFolderIsAFailure) {
    EXPECT_FALSE(DeleteDirectoryTree(Path("absent")));
    EXPECT_FALSE(DeleteDirectoryTree(""));
}

TEST_F(FolderRemoval, RemovesEverythingInside) {
    // Covers an empty folder, a name with a trailing slash and a full tree; all folders are
    // rebuilt on each pass, since every pass deletes one of them.
    for (const char* name : {"empty", "empty2/", "full"}) {
        SCOPED_TRACE(name);
        const std::string root = Path("full");
        fs::create_directories(root + "/a/b/c");
        fs::create_directories(root + "/d");
        Touch(root + "/x.txt");
        Touch(root + "/noext");
        Touch(root + "/a/b/c/deep.bin");
        // A dot-named file is removed like any other.
        Touch(root + "/.hidden");
        fs::create_directories(Path("empty"));
        fs::create_directories(Path("empty2"));
        EXPECT_TRUE(DeleteDirectoryTree(Path(name)));
        EXPECT_FALSE(fs::exists(Path(name)));
    }
}

TEST_F(FolderRemoval, LinksAreNeverFollowed) {
    const std::string outside = Path("outside");
    fs::create_directories(outside + "/keep");
    Touch(outside + "/keep/precious.txt");
    Touch(outside + "/lone.txt");
    const std::string root = Path("preview");
    fs::create_directories(root + "/sub");
    fs::create_directory_symlink(outside, root + "/to-outside");
    fs::create_directory_symlink(outside + "/keep", root + "/sub/to-keep");
    fs::create_symlink(outside + "/lone.txt", root + "/lone-link");
    // A link whose target does not exist is removed along with the rest.
    fs::create_symlink(Path("dangling"), root + "/dangling-link");

    EXPECT_TRUE(DeleteDirectoryTree(root));
    // symlink_status looks at the entry itself, so a leftover link would count as existing whether
    // or not its target survives.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.txt"));
    EXPECT_TRUE(fs::exists(outside + "/lone.txt"));
}

TEST_F(FolderRemoval, AFolderThatIsALinkLosesOnlyTheLink) {
    const std::string target = Path("target");
    fs::create_directories(target);
    Touch(target + "/stays.txt");
    fs::create_directory_symlink(target, Path("link"));
    // Deleting through a path that is itself a link removes only the link.
    EXPECT_TRUE(DeleteDirectoryTree(Path("link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("link"))));
    EXPECT_TRUE(fs::exists(target + "/stays.txt"));
}

}  // namespace
