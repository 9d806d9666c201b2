// Sorting of the file list's date columns. A cell holds the class library's
// date-and-time text ("dd.mm.yyyy hh:nn:ss", the time may be missing or lack
// its seconds), "00.00.000?" for a time that did not convert, or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Seconds since 0001-01-01 of a date text, or nothing when the text is not
// a valid date.
std::optional<int64_t> ParseDateText(std::string_view text);

// A strict weak order for sorting: -1, 0 or 1. Cells without a valid date
// (empty, "00.00.000?", anything that does not convert) are equal to each
// other and come before every date; dates compare by time, equal ones give 0.
// Never throws.
int CompareDateTexts(std::string_view a, std::string_view b);

// The same for two rows of a list: the sub-item texts at `column` (a row
// without that sub-item has an empty cell).
template <class Item>
int CompareDateColumn(Item* a, Item* b, int32_t column) {
    auto cell = [column](Item* item) -> std::string_view {
        if (item == nullptr || item->SubItems == nullptr || column < 0 ||
            column >= item->SubItems->Count)
            return {};
        return std::string_view(item->SubItems->Strings[column].c_str());
    };
    return CompareDateTexts(cell(a), cell(b));
}
