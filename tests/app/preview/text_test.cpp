// The text preview: how much of a block reaches the view, plain and rich
// text, and bytes that plain text cannot hold; the rich-text reader alone on
// documents and damaged input.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/preview/player.h"
#include "app/preview/rtf_text.h"
#include "tests/support/app/preview_fixture.h"
#include "tests/support/scratch.h"

using namespace previewtest;

namespace {

// Use must run before Shown, since only Use points the player at the panel's rich edit; TearDown
// then clears the folder overrides that Use set.
class TextPreview : public testing::Test {
protected:
    // Each pair of the map becomes one "key=value" line under [MAIN] in a fresh Settings.ini, so
    // {"Preview.MaxTextSizeKb", "10"} writes "Preview.MaxTextSizeKb=10".
    void Use(const std::map<std::string, std::string>& settings = {}) {
        UseProgramFolder(testsupport::FreshFolder("text"), settings);
        player.TextView = panel.text;
    }
    void TearDown() override { LeaveProgramFolder(); }

    // The result is the view's text with one trailing line break taken off, so "abc" shown as
    // "abc\r\n" comes back as "abc"; a failed preview is recorded, but the text is still read.
    std::string Shown(std::string bytes) {
        EXPECT_TRUE(player.Preview_Text(bytes.data(), bytes.size()));
        // The view's text ends every line with a line break, the last one too.
        std::string text = panel.text->Lines->GetText().str();
        // The size check keeps compare inside the string for an empty or one-character text, which
        // is returned as it is.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
            text.resize(text.size() - 2);
        return text;
    }

    Panel panel;
    TPlayer player;
    Reports reports;
};

// Text without line breaks arrives unchanged, so lengths compare directly.
std::string Letters(size_t n) {
    // Cycling through a to z gives a cut at the wrong offset different content, not just a
    // different length; Letters(28) is the alphabet followed by "ab".
    std::string s(n, 'x');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

struct LimitCase {
    const char* label;
    const char* setting;  // Preview.MaxTextSizeKb, nullptr for its default
    size_t size;
    size_t shown;
};

// Each LimitCase runs on a fresh TextPreview, so every case gets its own program folder and
// settings.
class TextLimits : public TextPreview, public testing::WithParamInterface<LimitCase> {};

TEST_P(TextLimits, ShowAtMostTheLimitInBytes) {
    const LimitCase& c = GetParam();
    if (c.setting)
        Use({{"Preview.MaxTextSizeKb", c.setting}});
    else
        Use();
    const std::string data = Letters(c.size);
    const std::string shown = Shown(data);
    EXPECT_EQ(shown.size(), c.shown);
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing two strings of half a
    // megabyte.
    EXPECT_TRUE(shown == data.substr(0, c.shown));
    // The panel starts with the view hidden, so this also checks that the preview shows it when
    // nothing is shown, as for the zero and empty cases.
    EXPECT_TRUE(panel.text->Visible);
}

// The default limit is 524288 bytes (512 × 1024), so 600000 bytes are cut to 524288; a setting of
// "10" allows 10 bytes, not 10240; zero and negative settings show nothing.
INSTANTIATE_TEST_SUITE_P(Cases, TextLimits,
                         testing::Values(LimitCase{"LargeRowCutAtDefault", nullptr, 600000, 524288},
                                         LimitCase{"SmallRowWhole", nullptr, 100, 100},
                                         LimitCase{"ExactlyTheDefault", nullptr, 524288, 524288},
                                         LimitCase{"SettingIsBytesNotKilobytes", "10", 100, 10},
                                         LimitCase{"ZeroShowsNothing", "0", 100, 0},
                                         LimitCase{"NegativeShowsNothing", "-5", 100, 0},
                                         LimitCase{"EmptyRow", nullptr, 0, 0}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(TextPreview, LinesAndZeroBytes) {
    Use();
    // Line breaks inside the text stay as they are; Shown removes only the one the view adds at
    // the end.
    EXPECT_EQ(Shown("first\r\nsecond\r\nthird"), "first\r\nsecond\r\nthird");
    // A zero byte must not end the text: what follows it stays visible.
    EXPECT_EQ(Shown(std::string("MZ\0\0after", 9)), "MZ  after");
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

TEST_F(TextPreview, RichTextShowsFormatted) {
    Use();
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\f0\\b Bold\\b0  and \\cf1 red\\cf0\\par Second line\\tab end}";
    // A control word eats the single space after it, so "\b0  and" yields " and"; \par becomes
    // "\r\n" and \tab a tab, and the look changes at \b0, \cf1 and \cf0, which gives the four
    // runs.
    EXPECT_EQ(Shown(rtf), "Bold and red\r\nSecond line\tend");
    const std::vector<TTextRun>& runs = panel.text->GetRichText();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].Text, "Bold");
    EXPECT_TRUE(runs[0].Style.Bold);
    EXPECT_EQ(runs[2].Text, "red");
    EXPECT_EQ(runs[2].Style.Color, RGBColor(255, 0, 0));
    // Plain text after it shows plain.
    Shown("plain");
    EXPECT_TRUE(panel.text->GetRichText().empty());
}

// A document longer than the limit is cut like any text: the view gets what
// its first bytes hold, formatted.
TEST_F(TextPreview, RichTextIsCutAtTheLimit) {
    Use({{"Preview.MaxTextSizeKb", "21"}});
    // 21 bytes reach the reader: "{\rtf1 \b shown\b0  c". The reader gives a bold "shown" and a
    // plain " c", which makes two runs and no error for the unclosed group.
    EXPECT_EQ(Shown("{\\rtf1 \\b shown\\b0  cut off}"), "shown c");
    ASSERT_EQ(panel.text->GetRichText().size(), 2u);
    EXPECT_TRUE(panel.text->GetRichText()[0].Style.Bold);
}

TEST_F(TextPreview, WithoutAViewReportsAndFails) {
    Use();
    // Use set the view, so clearing it afterwards is the only way to reach the reporting path.
    player.TextView = nullptr;
    std::string data = "text";
    EXPECT_FALSE(player.Preview_Text(data.data(), data.size()));
    EXPECT_TRUE(reports.Has("Cannot load text from stream"))
        << testing::PrintToString(reports.lines);
}

struct RtfCase {
    const char* label;
    std::string rtf;
    std::string text;
};

// The characters of a document, without their look.
std::optional<std::string> TextOf(std::string_view rtf) {
    std::optional<std::vector<TTextRun>> runs = ReadRtf(rtf);
    if (!runs) return std::nullopt;
    std::string text;
    for (const TTextRun& run : *runs) text += run.Text;
    return text;
}

class RtfReader : public testing::TestWithParam<RtfCase> {};

TEST_P(RtfReader, ReadsTheText) {
    const auto text = TextOf(GetParam().rtf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, GetParam().text);
}

// Expected texts are UTF-8. Hex bytes follow the document's code page (\ansicpg1251 switches it).
// Damaged input, such as unclosed groups, a cut \' escape or a \bin count past the end, still
// gives the text read so far, and 5000 levels of nesting read as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReader,
    testing::Values(
        RtfCase{"EscapedSymbols", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        RtfCase{"HexBytesInWindows1252", "{\\rtf1 caf\\'e9 \\'93q\\'94 \\'96}",
                "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93"},
        RtfCase{"HexBytesInWindows1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0}",
                "\xD0\x9F\xD1\x80"},
        RtfCase{"TableAsText", "{\\rtf1 \\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row c}",
                "a\tb\t\r\nc"},
        RtfCase{"SymbolWords", "{\\rtf1 a\\emdash b\\ldblquote c\\rdblquote\\bullet}",
                "a\xE2\x80\x94"
                "b\xE2\x80\x9C"
                "c\xE2\x80\x9D\xE2\x80\xA2"},
        RtfCase{"BinaryDataSkipped", std::string("{\\rtf1 a{\\*\\blip\\bin4 }{\\}b}") + "c}", "ac"},
        RtfCase{"BinaryDataOutsideAGroup", std::string("{\\rtf1 a\\bin3 {\\x}b}"), "ab"},
        RtfCase{"BinaryLongerThanTheData", "{\\rtf1 a\\bin999 b}", "a"},
        RtfCase{"FieldShowsItsResult",
                "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
        RtfCase{"UnicodeSkipsItsStandIn", "{\\rtf1 \\u1055?\\u1088?}", "\xD0\x9F\xD1\x80"},
        RtfCase{"NegativeUnicode", "{\\rtf1\\uc1 \\u-3913?}", "\xEF\x82\xB7"},
        RtfCase{"IgnorableDestination", "{\\rtf1 {\\*\\generator Writer;}shown}", "shown"},
        RtfCase{"PictureSkipped", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", "ab"},
        RtfCase{"RawLineBreaksIgnored", "{\\rtf1 one\r\ntwo\\line three}", "onetwo\r\nthree"},
        RtfCase{"UnbalancedClose", "{\\rtf1 a}}}b", "ab"},
        RtfCase{"Unterminated", "{\\rtf1 {{{{ deep \\", " deep "},
        RtfCase{"TruncatedHex", "{\\rtf1 x\\'4", "x4"},
        RtfCase{"DeepNesting",
                "{\\rtf1 " + std::string(5000, '{') + "in" + std::string(5000, '}') + "}", "in"}),
    [](const auto& test) { return std::string(test.param.label); });

// Only input whose very first bytes are "{\rtf" is read as rich text: a plain prefix, empty input
// and the short "{\rt" are refused.
TEST(RtfDetection, OnlyDocumentsThatStartAsRichText) {
    EXPECT_FALSE(ReadRtf("plain {\\rtf1 later}").has_value());
    EXPECT_FALSE(ReadRtf("").has_value());
    EXPECT_FALSE(ReadRtf("{\\rt").has_value());
    EXPECT_TRUE(ReadRtf("{\\rtf").has_value());
}

// A run as a test reads it: its look, then its text.
std::string Line(const TTextRun& run) {
    std::string look;
    if (run.Style.Bold) look += "b ";
    if (run.Style.Italic) look += "i ";
    if (run.Style.Underline) look += "u ";
    if (run.Style.Size) look += std::to_string(run.Style.Size) + "pt ";
    // A colour is printed only when it differs from clDefault, so an automatic colour adds nothing
    // to the line.
    if (run.Style.Color != clDefault) {
        char rgb[16];
        std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x ", GetRValue(run.Style.Color),
                      GetGValue(run.Style.Color), GetBValue(run.Style.Color));
        look += rgb;
    }
    return look + "|" + run.Text;
}

struct StyleCase {
    const char* label;
    std::string rtf;
    std::vector<std::string> runs;
};

class RtfStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(RtfStyles, EachRunHasItsLook) {
    const auto runs = ReadRtf(GetParam().rtf);
    ASSERT_TRUE(runs.has_value());
    std::vector<std::string> lines;
    for (const TTextRun& run : *runs) lines.push_back(Line(run));
    EXPECT_EQ(lines, GetParam().runs);
}

// Entry 0 of the table is empty, which means the automatic colour; entry 1 is red and entry 2 is
// #0080ff.
const std::string kColours = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}";

// Sizes are half points kept between 6 and 96 points, so \fs1 and \fs-4 give 6pt and \fs99999
// gives 96pt. \cf7 names no table entry and keeps the default colour, so "auto" and "none" merge
// into one run.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfStyles,
    testing::Values(
        StyleCase{"Switches",
                  "{\\rtf1 a\\b b\\i c\\ul d\\b0 e\\i0\\ulnone f}",
                  {"|a", "b |b", "b i |c", "b i u |d", "i u |e", "|f"}},
        StyleCase{"UnderlineKinds", "{\\rtf1 \\uldb a\\ul0 b\\ulw c}", {"u |a", "|b", "u |c"}},
        StyleCase{"PlainResets", "{\\rtf1 \\b\\i\\fs40 a\\plain b}", {"b i 20pt |a", "|b"}},
        StyleCase{"GroupsKeepTheirLook",
                  "{\\rtf1 a{\\b b{\\i c}d}e}",
                  {"|a", "b |b", "b i |c", "b |d", "|e"}},
        StyleCase{"SizesInHalfPointsWithinBounds",
                  "{\\rtf1 \\fs24 a\\fs1 b\\fs99999 c\\fs-4 d}",
                  {"12pt |a", "6pt |b", "96pt |c", "6pt |d"}},
        StyleCase{"ColoursFromTheTable",
                  "{\\rtf1" + kColours + "\\cf1 red\\cf2 blue\\cf0 auto\\cf7 none}",
                  {"#ff0000 |red", "#0080ff |blue", "|autonone"}},
        StyleCase{"ParagraphsKeepTheLook", "{\\rtf1 \\b one\\par two}", {"b |one\r\ntwo"}},
        StyleCase{"UnknownGroupsShowNothing",
                  "{\\rtf1 a{\\*\\unknown {\\b hidden}}{\\fonttbl{\\f0 Arial;}}b}",
                  {"|ab"}}),
    [](const auto& test) { return std::string(test.param.label); });

// However many times a document changes the look, the view gets a bounded
// number of runs and still every character.
TEST(RtfBounds, RunsAreCapped) {
    // Each "x" is written under a new look, so without the cap there would be kRtfMaxRuns + 50
    // runs.
    std::string rtf = "{\\rtf1 ";
    for (size_t i = 0; i < kRtfMaxRuns + 50; ++i) rtf += i % 2 ? "\\b0 x" : "\\b x";
    rtf += "}";
    const auto runs = ReadRtf(rtf);
    ASSERT_TRUE(runs.has_value());
    // The cap limits the number of runs, but no character is dropped: all kRtfMaxRuns + 50 x's are
    // still in the text.
    EXPECT_EQ(runs->size(), kRtfMaxRuns);
    EXPECT_EQ(TextOf(rtf)->size(), kRtfMaxRuns + 50);
}

}  // namespace
