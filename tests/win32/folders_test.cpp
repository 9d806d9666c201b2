/*
 * Tests directory listing and folder operations of the Windows layer. FoldersTest::SetUp fills a
 * fresh folder with six files, each holding its own name, plus an empty sub folder. Find runs
 * FindFirstFileA and FindNextFileA over a pattern, collects names in the order they are returned,
 * and checks that the search ends with ERROR_NO_MORE_FILES. The tests cover wildcard matching,
 * attributes and sizes in the find data, links listed as non-folder reparse points, and the
 * Windows codes of create, remove, delete and move calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testsupport::FreshFolder("folders");
        // Each file's content is its own name, so its listed size equals the name's length.
        for (const char* name : {"a.txt", "B.TXT", "readme", "x.dat", ".hidden", "two.parts.txt"})
            testsupport::WriteText(folder_ + "/" + name, name);
        ASSERT_TRUE(CreateDirectoryA((folder_ + "/sub").c_str(), nullptr));
    }
    std::vector<std::string> Find(const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        // The pattern is joined with a backslash, which the layer must accept as a separator.
        HANDLE h = FindFirstFileA((folder_ + "\\" + pattern).c_str(), &data);
        // No match returns an empty list without checking the error code.
        if (h == INVALID_HANDLE_VALUE) return names;
        do names.push_back(data.cFileName);
        while (FindNextFileA(h, &data));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(h));
        return names;
    }
    std::string folder_;
};

// The expected lists are in byte order, with "." and ".." first and uppercase before lowercase, so
// the listing must come back sorted. Matching ignores case (README finds readme), *.* also matches
// names without a dot, and readme.* matches readme itself.
TEST_F(FoldersTest, PatternsMatchAsOnWindows) {
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"*.*",
         {".", "..", ".hidden", "B.TXT", "a.txt", "readme", "sub", "two.parts.txt", "x.dat"}},
        {"*.txt", {"B.TXT", "a.txt", "two.parts.txt"}},
        {"?.dat", {"x.dat"}},
        {"readme.*", {"readme"}},
        {"README", {"readme"}},
        {"*.none", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.pattern), c.names) << c.pattern;
}

TEST_F(FoldersTest, FindDataCarriesAttributesAndSizes) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder_ + "/*.*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::set<std::string> seen;
    do {
        std::string name = data.cFileName;
        seen.insert(name);
        bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        EXPECT_EQ(folder, name == "sub" || name == "." || name == "..") << name;
        if (!folder) {
            EXPECT_EQ(data.nFileSizeLow, name.size()) << name;  // each file holds its name
        }
        EXPECT_EQ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0, name == ".hidden") << name;
        // A nonzero high word shows the write time was filled in rather than left zero.
        EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    EXPECT_EQ(seen.size(), 9u);
}

// Both links carry no directory bit and do carry the reparse-point bit. A recursive delete that
// only descends into directories therefore deletes the link itself rather than walking into the
// outside folder.
TEST_F(FoldersTest, LinksAreListedAsFilesSoADeletingWalkNeverFollowsThem) {
    std::string outside = testsupport::FreshFolder("folders_outside");
    testsupport::WriteText(outside + "/precious", "keep");
    ASSERT_EQ(::symlink(outside.c_str(), (folder_ + "/sub/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((folder_ + "/a.txt").c_str(), (folder_ + "/sub/filelink").c_str()), 0);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder_ + "/sub/*.*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int links = 0;
    do {
        std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        ++links;
        EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << name;
        EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << name;
        if (name == "filelink") {
            EXPECT_EQ(data.nFileSizeLow, 5u);  // the size of what it names
        }
        // Links are deleted during the walk. The reads after the loop show their targets are
        // untouched.
        EXPECT_TRUE(DeleteFileA((folder_ + "/sub/" + name).c_str())) << name;
    } while (FindNextFileA(h, &data));
    FindClose(h);
    EXPECT_EQ(links, 2);
    EXPECT_EQ(testsupport::ReadText(outside + "/precious"), "keep");
    EXPECT_EQ(testsupport::ReadText(folder_ + "/a.txt"), "a.txt");
    // Once both links are gone, sub is empty again, so it can be removed.
    EXPECT_TRUE(RemoveDirectoryA((folder_ + "/sub").c_str()));
}

// An unmatched pattern in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing folder
// gives ERROR_PATH_NOT_FOUND. A made-up handle value gives ERROR_INVALID_HANDLE.
TEST_F(FoldersTest, FindFailures) {
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA((folder_ + "/*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA((folder_ + "/missing/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(FindNextFileA(reinterpret_cast<HANDLE>(0x12345), &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FoldersTest, FolderAndFileOperationsReportWindowsCodes) {
    const std::string f = folder_;
    // This file makes sub non-empty for the remove case; it is deleted at the end so sub can be
    // removed.
    testsupport::WriteText(f + "/sub/f", "x");
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    // Every call must fail. The lambdas capture f by reference and build their paths only when
    // run.
    const Case cases[] = {
        {"create existing folder", [&] { return CreateDirectoryA((f + "/sub").c_str(), nullptr); },
         ERROR_ALREADY_EXISTS},
        {"create under missing", [&] { return CreateDirectoryA((f + "/no/sub").c_str(), nullptr); },
         ERROR_PATH_NOT_FOUND},
        {"remove non-empty", [&] { return RemoveDirectoryA((f + "/sub").c_str()); },
         ERROR_DIR_NOT_EMPTY},
        {"remove a file as folder", [&] { return RemoveDirectoryA((f + "/a.txt").c_str()); },
         ERROR_DIRECTORY},
        {"delete missing file", [&] { return DeleteFileA((f + "/none").c_str()); },
         ERROR_FILE_NOT_FOUND},
        {"delete under missing", [&] { return DeleteFileA((f + "/no/none").c_str()); },
         ERROR_PATH_NOT_FOUND},
        {"delete a folder", [&] { return DeleteFileA((f + "/sub").c_str()); }, ERROR_ACCESS_DENIED},
        {"move onto existing",
         [&] { return MoveFileExA((f + "/a.txt").c_str(), (f + "/x.dat").c_str(), 0); },
         ERROR_ALREADY_EXISTS},
        {"null name", [&] { return DeleteFileA(nullptr); }, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Clearing first means a call that fails without setting a code shows 0, not a stale code
        // from an earlier row.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // With MOVEFILE_REPLACE_EXISTING, the same move that failed above overwrites x.dat, which then
    // holds a.txt's content.
    EXPECT_TRUE(
        MoveFileExA((f + "/a.txt").c_str(), (f + "/x.dat").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(testsupport::ReadText(f + "/x.dat"), "a.txt");
    EXPECT_TRUE(DeleteFileA((f + "/sub/f").c_str()));
    // The backslash form of the path also works for removal.
    EXPECT_TRUE(RemoveDirectoryA((f + "\\sub").c_str()));
}

TEST_F(FoldersTest, AttributesOfFilesAndFolders) {
    EXPECT_EQ(GetFileAttributesA(folder_.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    DWORD file = GetFileAttributesA((folder_ + "/a.txt").c_str());
    EXPECT_NE(file, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(file & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // This call must return INVALID_FILE_ATTRIBUTES itself; masking it would be meaningless, since
    // its all-ones value includes the directory bit.
    EXPECT_EQ(GetFileAttributesA((folder_ + "/none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    std::u16string wide = win32::Utf8ToUtf16(folder_ + "\\sub");
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace
