// The file list's row accessor: what one writer puts into the columns, the
// one reader gives back, for sizes at the edges of the text and of 64 bits.
#include "disk/items/file_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/tavro/text/format.h"

namespace {

// Each test gets a fresh list view created without an owner; NewRow appends an empty row to that
// view's items.
class FileRowTest : public ::testing::Test {
protected:
    TListItem* NewRow() { return list->Items->Add(); }
    std::unique_ptr<TListView> list = std::make_unique<TListView>(nullptr);
};

TEST_F(FileRowTest, SizeRoundTripsThroughBothSizeColumns) {
    // Sizes on both sides of 1024, at the 32-bit limit and one past it, and at the tops of the
    // signed and unsigned 64-bit ranges.
    const uint64_t sizes[] = {0,         1,         1023, 1024, UINT32_MAX, uint64_t{1} << 32,
                              INT64_MAX, UINT64_MAX};
    for (uint64_t size : sizes) {
        SCOPED_TRACE(size);
        TListItem* row = NewRow();
        FileRow::Listed(size, "Text", "01.02.2020 03:04:05", "", nullptr).AppendTo(row);
        EXPECT_EQ(FileRow::SizeOf(row), size);
        EXPECT_EQ(FileRow::Cell(row, FileColumn::Size), FormatSizeKB(size));
        EXPECT_EQ(FileRow::Cell(row, FileColumn::Type), "Text");
        EXPECT_EQ(FileRow::Cell(row, FileColumn::Created), "01.02.2020 03:04:05");
        EXPECT_EQ(FileRow::Cell(row, FileColumn::Accessed), "");
        // A new size replaces both texts in place.
        FileRow::SetSize(row, size / 3);
        EXPECT_EQ(FileRow::SizeOf(row), size / 3);
        EXPECT_EQ(FileRow::Cell(row, FileColumn::Size), FormatSizeKB(size / 3));
        // After the rewrite there is still exactly one cell for each column up to and including
        // Flags, so no cells were appended.
        EXPECT_EQ(row->SubItems->Count, static_cast<int>(FileColumn::Flags) + 1);
        EXPECT_FALSE(FileRow::IsDeleted(row));
    }
}

TEST_F(FileRowTest, ADeletedEntryIsMarkedInTheFlagsColumn) {
    TListItem* row = NewRow();
    // The sixth argument marks the row deleted, while the size still reads back; a row that was
    // never filled reports not deleted.
    FileRow::Listed(10, "Text", "", "", "", true).AppendTo(row);
    EXPECT_TRUE(FileRow::IsDeleted(row));
    EXPECT_EQ(FileRow::SizeOf(row), 10u);
    EXPECT_FALSE(FileRow::IsDeleted(NewRow()));
}

TEST_F(FileRowTest, FolderAndShortRowsHaveNoSize) {
    TListItem* folder = NewRow();
    FileRow::Listed(std::nullopt, "< Folder >", "", "", "").AppendTo(folder);
    EXPECT_EQ(FileRow::SizeOf(folder), std::nullopt);
    EXPECT_EQ(FileRow::Cell(folder, FileColumn::Type), "< Folder >");
    TListItem* bare = NewRow();
    // A row without cells and a null row both give no size, and a missing cell reads as empty
    // text.
    EXPECT_EQ(FileRow::SizeOf(bare), std::nullopt);
    EXPECT_EQ(FileRow::Cell(bare, FileColumn::Source), "");
    EXPECT_EQ(FileRow::SizeOf(nullptr), std::nullopt);
    // A row without cells gets the ones before the size.
    FileRow::SetSize(bare, 4096);
    EXPECT_EQ(FileRow::SizeOf(bare), 4096u);
    EXPECT_EQ(FileRow::Cell(bare, FileColumn::Modified), "");
}

TEST_F(FileRowTest, OnlyAWholeDecimalNumberThatFitsIsASize) {
    const struct {
        const char* text;
        std::optional<uint64_t> size;
    } cases[] = {
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"00000000000000000007", 7},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"000000000000000000007", std::nullopt},
        {"", std::nullopt},
        {"12 KB", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1a", std::nullopt},
    };
    // Only digit strings whose value fits in 64 bits parse, and only up to 20 characters: 20
    // digits with leading zeros pass, 21 fail, and so do one past UINT64_MAX, signs, spaces and
    // units.
    for (const auto& c : cases) EXPECT_EQ(ParseFullSize(c.text), c.size) << c.text;
    EXPECT_EQ(ParseFullSize(FullSizeText(UINT64_MAX)), UINT64_MAX);
}

// The list's headers and the enumeration name the same columns.
static_assert(ListColumnOf(FileColumn::Size) == 1);
// These checks run at compile time, so reordering the column enumeration against the headers stops
// the build.
static_assert(ListColumnOf(FileColumn::FullSize) == 6);
static_assert(ListColumnOf(FileColumn::Source) == 9);
static_assert(SubItemOfListColumn(ListColumnOf(FileColumn::Accessed)) ==
              static_cast<int>(FileColumn::Accessed));

}  // namespace
