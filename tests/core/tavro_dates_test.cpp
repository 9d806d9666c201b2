// Sorting of date columns: a strict weak order over every kind of cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/tavro/text/dates.h"

namespace {

TEST(DateColumns, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"01.02.2020 10:00:00", "01.02.2020 10:00:01", -1},
        {"01.02.2020 10:00:01", "01.02.2020 10:00:00", 1},
        {"01.02.2020 10:00:00", "01.02.2020 10:00:00", 0},  // equal dates are equal
        {"31.12.1999", "01.01.2000 00:00", -1},
        {"1.1.2000", "01.01.2000", 0},
        {"01.01.2000 9:05", "01.01.2000 09:05:00", 0},
        {"02.01.2000", "01.02.2000", -1},  // day first
        {"00.00.000?", "01.01.2000", -1},  // cells without a date come first
        {"01.01.2000", "00.00.000?", 1},
        {"", "01.01.2000", -1},
        {"", "00.00.000?", 0},
        {"", "", 0},
        {"31.02.2020", "01.01.1990", -1},  // no such day: no date
        {"29.02.2020", "28.02.2020", 1},
        {"01.01.2000 24:00", "", 0},
        {"01.01.2000 10:00 junk", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CompareDateTexts(c.a, c.b), c.expected);
    }
}

// Any mix of cells sorts without complaint, and the order is a strict weak one.
TEST(DateColumns, SortsAnyMixOfCells) {
    const std::vector<std::string> kinds = {
        "",        "00.00.000?",          "01.01.2001 10:00:00", "05.06.1999",
        "garbage", "01.01.2001 10:00:00", "31.12.2030 23:59:59"};
    std::vector<std::string> cells;
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) cells.push_back(kinds[random() % kinds.size()]);
    std::sort(cells.begin(), cells.end(), [](const std::string& a, const std::string& b) {
        return CompareDateTexts(a, b) < 0;
    });
    for (size_t i = 1; i < cells.size(); ++i)
        ASSERT_LE(CompareDateTexts(cells[i - 1], cells[i]), 0);
    for (const auto& a : kinds)
        for (const auto& b : kinds) EXPECT_EQ(CompareDateTexts(a, b), -CompareDateTexts(b, a));
}

// Rows as the list gives them: sub-item texts by index.
struct Lines {
    std::vector<std::string> items;
    int Count = 0;
    struct Access {
        Lines* owner;
        const std::string& operator[](int i) const { return owner->items[i]; }
    } Strings{this};
};
struct Row {
    Lines* SubItems;
};

TEST(DateColumns, RowsCompareBySubItem) {
    Lines a, b;
    a.items = {"12 KB", "type", "01.01.2000"};
    b.items = {"12 KB", "type", "02.01.2000"};
    a.Count = b.Count = 3;
    Row ra{&a}, rb{&b};
    EXPECT_EQ(CompareDateColumn(&ra, &rb, 2), -1);
    EXPECT_EQ(CompareDateColumn(&rb, &ra, 2), 1);
    EXPECT_EQ(CompareDateColumn(&ra, &rb, 7), 0);  // both cells missing
    EXPECT_EQ(CompareDateColumn(&ra, &rb, -1), 0);
    EXPECT_EQ(CompareDateColumn<Row>(nullptr, &rb, 2), -1);
}

}  // namespace
