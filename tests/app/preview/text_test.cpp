// The text preview: how much of a block reaches the view, plain and rich
// text, and bytes that plain text cannot hold; the rich-text reader alone on
// documents and damaged input.
#include <gtest/gtest.h>

#include <string>

#include "app/preview/player.h"
#include "app/preview/rtf_text.h"
#include "tests/support/app/preview_fixture.h"
#include "tests/support/scratch.h"

using namespace previewtest;

namespace {

class TextPreview : public testing::Test {
protected:
    void Use(const std::map<std::string, std::string>& settings = {}) {
        UseProgramFolder(testsupport::FreshFolder("text"), settings);
        player.TextView = panel.text;
    }
    void TearDown() override { LeaveProgramFolder(); }

    std::string Shown(std::string bytes) {
        EXPECT_TRUE(player.Preview_Text(bytes.data(), bytes.size()));
        // The view's text ends every line with a line break, the last one too.
        std::string text = panel.text->Lines->GetText().str();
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
    EXPECT_TRUE(shown == data.substr(0, c.shown));
    EXPECT_TRUE(panel.text->Visible);
}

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
    EXPECT_EQ(Shown("first\r\nsecond\r\nthird"), "first\r\nsecond\r\nthird");
    // A zero byte must not end the text: what follows it stays visible.
    EXPECT_EQ(Shown(std::string("MZ\0\0after", 9)), "MZ  after");
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

TEST_F(TextPreview, RichTextShowsItsText) {
    Use();
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\f0\\b Bold\\b0  and \\cf1 red\\cf0\\par Second line\\tab end}";
    EXPECT_EQ(Shown(rtf), "Bold and red\r\nSecond line\tend");
}

TEST_F(TextPreview, WithoutAViewReportsAndFails) {
    Use();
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

class RtfReader : public testing::TestWithParam<RtfCase> {};

TEST_P(RtfReader, KeepsOnlyTheText) {
    const auto text = RtfToPlainText(GetParam().rtf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReader,
    testing::Values(
        RtfCase{"EscapedSymbols", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        RtfCase{"HexBytesAsLatin1", "{\\rtf1 caf\\'e9}", "caf\xC3\xA9"},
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

TEST(RtfDetection, OnlyDocumentsThatStartAsRichText) {
    EXPECT_FALSE(RtfToPlainText("plain {\\rtf1 later}").has_value());
    EXPECT_FALSE(RtfToPlainText("").has_value());
    EXPECT_FALSE(RtfToPlainText("{\\rt").has_value());
    EXPECT_TRUE(RtfToPlainText("{\\rtf").has_value());
}

}  // namespace
