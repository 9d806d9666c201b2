// The rows of the main window's file lists. The caption is the name; the
// sub-items are the columns below, in the order the window's layout makes
// their headers. Every row is written and read through FileRow, so the
// column of each fact and the text of the exact size live here only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/vcl/vcl.h"

// Sub-item index of each column.
enum class FileColumn : int {
    Size = 0,  // "Size": the size for reading ("1 464 KB")
    Type,      // "Type"
    Created,   // the three dates, as the class library writes them
    Modified,
    Accessed,
    FullSize,      // "~full_size": the exact size in bytes, decimal; what is read back
    StartCluster,  // "~start_cluster": empty
    Flags,         // "~flags": "deleted" for a deleted entry, else empty
    Source,        // "~Source": search results only
};

// The list column (header index) that shows a sub-item: the name takes column 0.
constexpr int ListColumnOf(FileColumn c) { return static_cast<int>(c) + 1; }
// The sub-item a list column shows; -1 for the name.
constexpr int SubItemOfListColumn(int column) { return column - 1; }

// The exact size as the "~full_size" column holds it, and its parser: the
// whole text must be a decimal number that fits 64 bits.
std::string FullSizeText(uint64_t bytes);
std::optional<uint64_t> ParseFullSize(std::string_view text);

// The texts are views of the caller's: a FileRow is made and appended within
// the listing callback that receives them.
struct FileRow {
    std::optional<uint64_t> Size;  // none on a folder row
    std::string_view Type;
    std::string_view Created;
    std::string_view Modified;
    std::string_view Accessed;
    // A deleted entry: its recovery takes free clusters only, never those of
    // a live file, so the row must say so.
    bool Deleted = false;

    // A row from the texts the listing callbacks pass; a missing text is empty.
    static FileRow Listed(std::optional<uint64_t> size, const char* type, const char* created,
                          const char* modified, const char* accessed, bool deleted = false);

    // Appends the columns up to "~flags" to a row that has no sub-items yet.
    void AppendTo(TListItem* row) const;
    // Whether the row's "~flags" mark a deleted entry.
    static bool IsDeleted(const TListItem* row);

    // The row's exact size; nothing when the row has none.
    static std::optional<uint64_t> SizeOf(const TListItem* row);
    // Writes both size columns, adding the empty cells that precede them.
    static void SetSize(TListItem* row, uint64_t bytes);
    // The text of a column; empty when the row does not have it.
    static std::string_view Cell(const TListItem* row, FileColumn column);
};
