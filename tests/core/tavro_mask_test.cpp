// Masks as users write them in the search and the Select by Mask dialog.
#include <string>

#include "core/tavro/text/mask.h"
#include "tests/support/core/tavro_fixture.h"

namespace {

TEST(Masks, SingleMask) {
    struct Case {
        const char* name;
        const char* mask;
        bool fits;
    };
    const Case cases[] = {
        {"a.txt", "*.TXT", true},    // case does not matter
        {"a.b.txt", "*.txt", true},  // '*' gives back what the rest needs
        {"a.txtx", "*.txt", false},  // the whole name must fit
        {"a.txt", "*", true},
        {"", "*", true},
        {"anything", "", true},  // the empty mask fits every name
        {"A", "A??", false},     // '?' takes exactly one character
        {"ABC", "A??", true},
        {"ABCD", "A??", false},
        {"ABC", "ABCD", false},
        {"ABCD", "ABC", false},
        {"report.doc", "r*t.d?c", true},
        {"rt.dc", "r*t.d?c", false},
        {"aaa", "a*a*a", true},
        {"aa", "a*a*a", false},
        {"abcabcabd", "*abd", true},
        {"x", "**", true},
        {"", "?", false},
        {"ЖУРНАЛ.txt", "журнал.*", true},  // letters beyond ASCII fold too
        {"файл.doc", "?айл.doc", true},    // '?' takes a whole character
        {"файл.doc", "??????айл.doc", false},
        {"f\xFFle", "f?le", true},  // a damaged byte is one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.mask);
        EXPECT_EQ(MatchMask(c.name, c.mask), c.fits);
    }
}

TEST(Masks, MaskLists) {
    struct Case {
        const char* name;
        const char* masks;
        bool fits;
    };
    const Case cases[] = {
        {"a.txt", "*.doc;*.txt", true},  {"a.doc", "*.doc;*.txt", true},
        {"a.pdf", "*.doc;*.txt", false}, {"a.txt", "", false},
        {"a.txt", "*.txt;", true},       {"a.pdf", "*.txt;", false},
        {"a.txt", ";;*.txt", true},  // empty pieces are skipped
        {"a.pdf", ";", false},           {"a.pdf", ";;;", false},
        {"a b.txt", " *.txt", false},  // pieces are not trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.masks);
        EXPECT_EQ(MatchesMaskList(c.name, c.masks), c.fits);
        EXPECT_EQ(MatchesMaskListAnsi(c.name, c.masks), c.fits);
    }
    EXPECT_FALSE(MatchesMaskListAnsi(nullptr, "*.txt"));
    EXPECT_FALSE(MatchesMaskListAnsi("a", nullptr));
}

TEST(Masks, LongNamesAndMasks) {
    const std::string longName = std::string(300, 'n') + ".bin";
    EXPECT_TRUE(MatchMask(longName, "*.bin"));
    EXPECT_TRUE(MatchMask(longName, std::string(300, '?') + ".bin"));
    EXPECT_FALSE(MatchMask(longName, std::string(299, '?') + ".bin"));
    const std::string longPiece = std::string(300, 'n') + "*";  // longer than 255
    EXPECT_TRUE(MatchesMaskList(longName, "*.doc;" + longPiece));
    // A hard case for naive backtracking stays quick and right.
    EXPECT_FALSE(MatchMask(std::string(2000, 'a'), std::string(50, '*') + "b"));
}

TEST(Masks, ClassLibraryStrings) {
    const std::string name = "Photo.JPG", masks = "*.png;*.jpg";
    EXPECT_TRUE(MatchesMaskList(name, masks));
    EXPECT_TRUE(MatchMask(name, std::string("*.jpg")));
}

}  // namespace
