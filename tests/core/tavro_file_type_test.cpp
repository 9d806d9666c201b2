// The type column of the file list, through the file-type view of
// HKEY_CLASSES_ROOT (the desktop's MIME database, package shared-mime-info).
#include <cstring>
#include <string>

#include "core/tavro/text/filetype.h"
#include "tests/support/core/tavro_fixture.h"

namespace {

class FileTypes : public tavrotest::ProgramFolderTest {};

TEST_F(FileTypes, RegisteredExtensionsGiveTheirDescription) {
    // The buffer starts zeroed, so a query that succeeds without writing anything leaves an empty
    // text, which the length check then fails.
    char description[500] = {};
    ASSERT_TRUE(RegQueryClassesRoot(".txt", description, sizeof description))
        << "the MIME database has no type for .txt (Debian package: shared-mime-info)";
    EXPECT_GT(std::strlen(description), 0u);
    // A bare name and a full path with an upper-case extension must give the same text, so the
    // lookup ignores the folder part and letter case.
    EXPECT_EQ(GetFileTypeName("notes.txt"), description);
    EXPECT_EQ(GetFileTypeName("/some/folder/NOTES.TXT"), description);
    char jpeg[500] = {};
    ASSERT_TRUE(RegQueryClassesRoot(".jpg", jpeg, sizeof jpeg));
    // A second registered extension must give a different text, so GetFileTypeName cannot pass by
    // returning one fixed description.
    EXPECT_NE(std::string(jpeg), description);
}

TEST_F(FileTypes, ValuesThatDoNotFitAreRefused) {
    // Four bytes are too small for the .txt description, so the query must fail rather than write
    // a cut value.
    char tiny[4] = {'#', '#', '#', '#'};
    EXPECT_FALSE(RegQueryClassesRoot(".txt", tiny, sizeof tiny));
    // A zero size, a null extension and an unregistered extension must each fail as well.
    EXPECT_FALSE(RegQueryClassesRoot(".txt", tiny, 0));
    EXPECT_FALSE(RegQueryClassesRoot(nullptr, tiny, sizeof tiny));
    EXPECT_FALSE(RegQueryClassesRoot(".no-such-extension-here", tiny, sizeof tiny));
}

TEST_F(FileTypes, UnregisteredNamesGetAGenericText) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // An unknown extension is shown upper-cased inside the generic text, and only the part after
    // the last point counts, so "archive.tar.qqqq" gives ".QQQQ". A name whose last point comes
    // before a slash, a backslash or a colon gets plain "File".
    const Case cases[] = {
        {"a.xyzzyq", "File \".XYZZYQ\""},
        {"archive.tar.qqqq", "File \".QQQQ\""},
        {"noext", "File"},            // user text 48
        {"folder.d\\noext", "File"},  // the point belongs to a folder
        {"folder.d/noext", "File"},
        {"c.d:stream", "File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFileTypeName(c.name), c.expected);
    }
}

TEST_F(FileTypes, ExtensionOfAName) {
    struct Case {
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"a.txt", ".txt"}, {"a.b.c", ".c"},        {"none", ""},    {"dir.x/file", ""},
        {"dir.x\\f", ""},  {".hidden", ".hidden"}, {"trail.", "."},
    };
    // The extension keeps its point. A name that starts with a point counts whole as its
    // extension, a trailing point gives ".", and a point in a folder name is ignored after either
    // separator.
    for (const Case& c : cases) EXPECT_EQ(ExtractExtension(c.name), c.ext) << c.name;
}

}  // namespace
