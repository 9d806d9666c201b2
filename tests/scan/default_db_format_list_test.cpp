// The readable list the default format database is made from: what it
// accepts and the typing mistakes it refuses before anything is written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scan/dshader/shader_value.h"
#include "scan/formatdb/tool/format_list.h"

namespace {

// Feeds ParseFormatList a list with a comment line, a blank line, spaces on either side of '=' or
// none, and a block header padded with spaces. It then checks that each value comes out trimmed. A
// key left out of a block keeps its default, as Offset stays 0 in the second block.
TEST(FormatList, ReadsBlocksInOrder) {
    std::istringstream in(
        "# comment\n"
        "\n"
        "[format]\n"
        "name = First\n"
        "extension = .one\n"
        "signature = 0x4d5A\n"
        "offset = -4\n"
        "max size = 1048576\n"
        "size script = [2,D] == 5\n"
        "  [format]  \n"
        "name=Second\n"
        "signature =0xFF\n"
        "footer = 0xFFD9\n"
        "group = Pictures \n");
    std::vector<FormatEntry> list;
    std::string error;
    ASSERT_TRUE(ParseFormatList(in, list, error)) << error;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "First");
    EXPECT_EQ(list[0].Extension, ".one");
    EXPECT_EQ(list[0].Signature, "0x4d5A");
    EXPECT_EQ(list[0].Offset, -4);
    EXPECT_EQ(list[0].MaxSize, 1048576);
    EXPECT_EQ(list[0].SizeScript, "[2,D] == 5");  // only the first '=' separates
    EXPECT_EQ(list[0].Line, 3);
    EXPECT_EQ(list[1].Name, "Second");
    EXPECT_EQ(list[1].Footer, "0xFFD9");
    EXPECT_EQ(list[1].Group, "Pictures");
    EXPECT_EQ(list[1].Offset, 0);
}

TEST(FormatList, RefusesMistakes) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"name = A\n", "line 1: text before the first [format]"},
        {"[format]\nname = A\nsignature = 0x41\ncolour = red\n", "line 4: unknown key 'colour'"},
        {"[format]\nname = A\nname = B\nsignature = 0x41\n", "line 3: key 'name' repeated"},
        {"[format]\nname A\n", "line 2: no '=' in the line"},
        {"[format]\nname = A\nsignature = 0x41\noffset = 1x\n",
         "line 4: '1x' is no 32-bit integer"},
        {"[format]\nname = A\nsignature = 0x41\nmax size = 2147483648\n",
         "line 4: '2147483648' is no 32-bit integer"},
        {"[format]\nname = A\nsignature = MZ\n",
         "line 3: 'MZ' is not \"0x\" followed by pairs of hexadecimal digits"},
        {"[format]\nname = A\nsignature = 0x414\n",
         "line 3: '0x414' is not \"0x\" followed by pairs of hexadecimal digits"},
        {"[format]\nname = A\nsignature = 0x41\nfooter = 0xZZ\n",
         "line 4: '0xZZ' is not \"0x\" followed by pairs of hexadecimal digits"},
        {"[format]\nsignature = 0x41\n[format]\nname = B\nsignature = 0x42\n",
         "line 1: the format has no name"},
        {"[format]\nname = A\nsignature = 0x41\n[format]\nname = B\n",
         "line 4: the format has no signature"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        std::vector<FormatEntry> list;
        std::string error;
        EXPECT_FALSE(ParseFormatList(in, list, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // A failed parse must leave the list empty, even when earlier blocks were valid, as in the
        // last case where block one parses.
        EXPECT_TRUE(list.empty());
    }
}

// CheckScript is given the kind the stored value must have: a number for a size script, a boolean
// for a check-up. A true result must always come with an empty message. longest is 1 + 1020 spaces
// + "+1", 1023 characters. One more character is refused although the script would still evaluate.
TEST(FormatList, ChecksScriptsBeforeTheyAreStored) {
    // The finder's field holds 1023 characters and the NUL.
    const std::string longest = "1" + std::string(1020, ' ') + "+1";
    const struct {
        std::string script;
        uint8_t kind;
        bool ok;
    } cases[] = {
        {"", kShaderNumber, true},
        {"[4,D]+8", kShaderNumber, true},
        {"[8,S 4] == \"WAVE\" && [4,D] > 4", kShaderBoolean, true},
        {"[4,D]+8", kShaderBoolean, false},  // a number where a yes or no is needed
        {"[4,Q]", kShaderNumber, false},     // unknown read type
        {"[4 D]", kShaderNumber, false},     // separator missing
        {"[0,B] == 1 == 1", kShaderBoolean, false},
        {longest, kShaderNumber, true},
        {longest + "0", kShaderNumber, false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(CheckScript(c.script, c.kind, error), c.ok) << c.script << ": " << error;
        EXPECT_EQ(error.empty(), c.ok) << c.script;
    }
}

}  // namespace
