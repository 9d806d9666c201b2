/*
 * Writes and reads the sub-item cells of file-list rows. AppendTo lays out a listed row once;
 * SizeOf, SetSize and IsDeleted read or rewrite single cells by their FileColumn index. The exact
 * size is written by FullSizeText and read back by ParseFullSize.
 */
#include "disk/items/file_row.h"

#include "core/tavro/text/format.h"

namespace {

// 2^64 - 1 has 20 digits.
constexpr size_t kMaxSizeDigits = 20;
// The "~flags" text of a deleted entry.
constexpr std::string_view kDeletedFlag = "deleted";

int Index(FileColumn c) { return static_cast<int>(c); }

}  // namespace

std::string FullSizeText(uint64_t bytes) { return std::to_string(bytes); }

std::optional<uint64_t> ParseFullSize(std::string_view text) {
    // More than 20 digits cannot fit 64 bits. An empty text, as on a folder row, is no size.
    if (text.empty() || text.size() > kMaxSizeDigits) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Refuses a value that would pass UINT64_MAX. With value 1844674407370955161 and digit 6,
        // (UINT64_MAX - 6) / 10 is 1844674407370955160, so the number is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

FileRow FileRow::Listed(std::optional<uint64_t> size, const char* type, const char* created,
                        const char* modified, const char* accessed, bool deleted) {
    auto text = [](const char* t) {
        return t != nullptr ? std::string_view(t) : std::string_view();
    };
    return FileRow{size, text(type), text(created), text(modified), text(accessed), deleted};
}

void FileRow::AppendTo(TListItem* row) const {
    const std::string sizeText = Size ? FormatSizeKB(*Size) : std::string();
    const std::string fullSize = Size ? FullSizeText(*Size) : std::string();
    // The empty view fills "~start_cluster"; no "~Source" cell is appended.
    row->AppendSubItems({sizeText, Type, Created, Modified, Accessed, fullSize, std::string_view(),
                         Deleted ? kDeletedFlag : std::string_view()});
}

bool FileRow::IsDeleted(const TListItem* row) {
    return row != nullptr && Cell(row, FileColumn::Flags) == kDeletedFlag;
}

std::optional<uint64_t> FileRow::SizeOf(const TListItem* row) {
    if (row == nullptr) return std::nullopt;
    return ParseFullSize(Cell(row, FileColumn::FullSize));
}

void FileRow::SetSize(TListItem* row, uint64_t bytes) {
    while (row->SubItems->Count <= Index(FileColumn::FullSize)) row->SubItems->Add("");
    row->SubItems->Strings[Index(FileColumn::Size)] = AnsiString(FormatSizeKB(bytes));
    row->SubItems->Strings[Index(FileColumn::FullSize)] = AnsiString(FullSizeText(bytes));
}

std::string_view FileRow::Cell(const TListItem* row, FileColumn column) {
    const int i = Index(column);
    // A row with fewer cells than the column reads as empty instead of indexing past its
    // sub-items.
    if (row->SubItems->Count <= i) return {};
    return row->SubItems->Strings[i].c_str();
}
