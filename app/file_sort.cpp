/*
 * Orders the rows of the file list, and orders found-partition nodes by their start sector for the
 * drive tree's sort. CompareFileRows first places command and lost-files rows by a fixed rank,
 * whatever the direction. It then compares date columns across folders and files alike. Other
 * columns put folders before files, order partition folders by start sector, and fall back to
 * CompareByColumn. Only the result of that last stage is reversed for a descending sort.
 */
#include "app/file_sort.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/node_records.h"
#include "app/tree_images.h"
#include "core/tavro/strings/rows.h"
#include "core/tavro/text/dates.h"
#include "disk/items/file_row.h"

namespace {

bool IsLostFiles(const TListItem* row) { return row->ImageIndex == IMG_LOST_FILES; }
bool IsCommand(const TListItem* row) { return row->ImageIndex == IMG_COMMAND_ROW; }
bool IsFolder(const TListItem* row) { return TAVRO::System::Strings::IsFolderRow(row); }

// Collapses any difference to -1, 0 or 1.
int Sign(int value) { return (value > 0) - (value < 0); }

// The class library's text comparison that ignores the case of ASCII letters.
int CompareNoCase(std::string_view a, std::string_view b) {
    // The common prefix decides first, so a shorter prefix sorts first: "abc" against "ABCd" gives
    // -1. Bytes above 127 compare as unsigned values.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto lower = [](char c) {
            return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        };
        const int d = lower(a[i]) - lower(b[i]);
        if (d != 0) return Sign(d);
    }
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

std::string_view ExtensionOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    // "archive.tar.gz" gives ".gz". A name without a dot sorts with an empty extension, before any
    // dotted one.
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Rows of one kind by the column; hidden columns leave them as they are.
int CompareByColumn(TListItem* row1, TListItem* row2, int column) {
    switch (column) {
        case 0:
            return CompareNoCase(row1->Caption.c_str(), row2->Caption.c_str());
        case ListColumnOf(FileColumn::Size): {
            // A row without a size goes after the sized ones.
            const std::optional<uint64_t> a = FileRow::SizeOf(row1), b = FileRow::SizeOf(row2);
            // Two unsized rows tie at 0. If only row1 lacks a size, 1 - 0 = 1 puts it after.
            if (!a || !b) return static_cast<int>(!a) - static_cast<int>(!b);
            return (*a > *b) - (*a < *b);
        }
        case ListColumnOf(FileColumn::Type): {
            const int byExtension = CompareNoCase(ExtensionOf(row1->Caption.c_str()),
                                                  ExtensionOf(row2->Caption.c_str()));
            // Equal extensions fall back to the whole name, so "b.txt" precedes "c.TXT".
            return byExtension != 0 ? byExtension
                                    : CompareNoCase(row1->Caption.c_str(), row2->Caption.c_str());
        }
        default:
            return 0;
    }
}

// Rank of the rows that keep their place whatever the direction.
int PinnedRank(const TListItem* row) {
    // Command rows rank 0, folders 1, lost files 2 and files 3. A lost-files row therefore stays
    // between the folders and the files.
    if (IsCommand(row)) return 0;
    if (IsLostFiles(row)) return 2;
    return IsFolder(row) ? 1 : 3;
}

// The start sector of a found partition's node; false for any other node.
bool PartitionStartOf(const TTreeNode* node, uint64_t& start) {
    const TreeNodeData* record = node ? NodeRecord(node) : nullptr;
    // Only nodes shown with the found-partition image whose record is a source count. Any other
    // node, or one without a record, is not a partition here.
    if (!record || node->ImageIndex != IMG_FOUND_PARTITION || record->ItemType != ITEM_TYPE_SOURCE)
        return false;
    start = record->Source.StartSector;
    return true;
}

}  // namespace

int ComparePartitionStarts(const TTreeNode* a, const TTreeNode* b) {
    uint64_t startA = 0, startB = 0;
    // A 0 here lets the caller fall through to its next rule, such as the caption comparison in
    // CompareTreeNodes.
    if (!PartitionStartOf(a, startA) || !PartitionStartOf(b, startB) || startA == startB) return 0;
    return startA < startB ? -1 : 1;
}

int CompareFileRows(TListItem* row1, TListItem* row2, int column, bool descending) {
    const bool pinned1 = IsCommand(row1) || IsLostFiles(row1);
    const bool pinned2 = IsCommand(row2) || IsLostFiles(row2);
    // Command against lost files gives Sign(0 - 2) = -1. The result is returned before the
    // descending negation, so these rows never move when the direction flips.
    if (pinned1 || pinned2) return Sign(PinnedRank(row1) - PinnedRank(row2));

    int result = 0;
    if (column >= ListColumnOf(FileColumn::Created) &&
        column <= ListColumnOf(FileColumn::Accessed)) {
        // Dates order folders and files together.
        result = CompareDateColumn(row1, row2, SubItemOfListColumn(column));
    } else {
        const bool folder1 = IsFolder(row1), folder2 = IsFolder(row2);
        // This returns before the negation, so folders precede files in both directions.
        if (folder1 != folder2) return folder1 ? -1 : 1;
        // A partition's row carries its tree node.
        result = folder1 ? ComparePartitionStarts(static_cast<const TTreeNode*>(row1->Data),
                                                  static_cast<const TTreeNode*>(row2->Data))
                         : 0;
        if (result == 0) result = CompareByColumn(row1, row2, column);
    }
    // Descending flips only the column result. The pinned and folder-first orders above already
    // returned.
    return descending ? -result : result;
}
