// The signature and size-rule finder: the run and size-field searches on
// zones written by the tests, and the dialog's detection on sample files.
#include <cstring>

#include "editor/autosign_form.h"
#include "tests/support/editor/editor_fixture.h"
#include "tests/support/files.h"

namespace {

using edtest::EditorTest;
using TAVRO::FindInFiles::TSignFinder;

// One run reported by FindSignatures: its bytes, copied out, and its start offset. Defaulted
// operator== lets EXPECT_EQ compare whole vectors, and PrintTo makes a failure print each run as
// "start:bytes".
struct CommonRun {
    std::string bytes;
    uint32_t start;
    bool operator==(const CommonRun&) const = default;
    friend void PrintTo(const CommonRun& r, std::ostream* os) { *os << r.start << ":" << r.bytes; }
};
// Global because the callback has no context argument. Each case clears it before searching, or
// runs from earlier cases would pile up.
std::vector<CommonRun> g_runs;
bool CollectRun(const uint8_t* bytes, uint32_t length, uint32_t start) {
    // The (pointer, length) string constructor keeps embedded zero bytes, so a run containing 0x00
    // is compared in full.
    g_runs.push_back({std::string(reinterpret_cast<const char*>(bytes), length), start});
    return true;
}

// One size field reported by FindShaders. The cases below show d = file size minus stored value: a
// value of 992 in a 1000-byte file gives d = 8, and 1010 gives -10.
struct Field {
    int32_t d;
    uint32_t offset;
    bool operator==(const Field&) const = default;
    friend void PrintTo(const Field& f, std::ostream* os) { *os << f.offset << ":" << f.d; }
};
std::vector<Field> g_fields;
// The first argument is ignored; only d and the offset are compared.
bool CollectField(uint32_t, int32_t d, uint32_t offset) {
    g_fields.push_back({d, offset});
    return true;
}

// A finder loaded with zones given as texts (all of one length).
void Load(TSignFinder& finder, const std::vector<std::string>& zones) {
    // Zone length comes from the first zone, so the caller must pass at least one zone.
    ASSERT_TRUE(
        finder.Init(static_cast<uint32_t>(zones.size()), static_cast<uint32_t>(zones[0].size())));
    for (uint32_t k = 0; k < zones.size(); ++k)
        std::memcpy(finder.Zone(k), zones[k].data(), zones[k].size());
}

// The cases show the rule: offsets 0 to zone size - 2 are examined, and each maximal stretch where
// every zone agrees is one run. For "ABCDxF", "ABCDyF", "ABQDzF", offsets 0-1 agree (AB), 2
// differs, 3 agrees (D), 4 differs and 5 is never looked at.
TEST(SignFinder, CommonRuns) {
    struct Case {
        const char* what;
        std::vector<std::string> zones;
        std::vector<CommonRun> runs;
    };
    const Case cases[] = {
        {"identical zones: one run, the last byte unexamined", {"ABCDE", "ABCDE"}, {{"ABCD", 0}}},
        {"differ at byte 4", {"ABCDxF", "ABCDyF", "ABCDzF"}, {{"ABCD", 0}}},
        {"the third differs at byte 2", {"ABCDxF", "ABCDyF", "ABQDzF"}, {{"AB", 0}, {"D", 3}}},
        {"runs separated by differences", {"aXYbZZc", "cXYdZZe"}, {{"XY", 1}, {"ZZ", 4}}},
        {"a run ending at the last examined byte", {"aXYZ!", "bXYZ?"}, {{"XYZ", 1}}},
        {"nothing in common", {"abc", "xyz"}, {}},
        {"a zone of one byte examines nothing", {"a", "a"}, {}},
        {"a zone of two bytes examines one", {"ab", "ac"}, {{"a", 0}}},
    };
    // A fresh finder per case, so no zone or size state carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSignFinder finder;
        Load(finder, c.zones);
        g_runs.clear();
        finder.FindSignatures(CollectRun);
        EXPECT_EQ(g_runs, c.runs);
    }
}

// A zero-filled zone of the given size with value stored little-endian at offset. For example, 992
// (0x3E0) gives the bytes E0 03 00 00. offset + 4 must not exceed size.
std::string ZoneWith(uint32_t size, uint32_t offset, uint32_t value) {
    std::string zone(size, '\0');
    for (int i = 0; i < 4; ++i) zone[offset + i] = static_cast<char>(value >> (8 * i));
    return zone;
}

// Two 100-byte zones share the field offset, and Sizes holds each file's size. In hard mode d must
// match exactly: 1000-992 = 8 and 2000-1990 = 10 differ, so nothing is reported. In tolerant mode
// the 2-byte gap is within delta 50 and d = 8 is reported, but 2000-1900 = 100 is not. A stored
// value below delta is never taken. Offset 94 is the last one reported in a 100-byte zone (94 + 5
// < 100).
TEST(SignFinder, SizeFields) {
    struct Case {
        const char* what;
        uint32_t value0, size0, value1, size1;
        uint32_t delta;
        bool hard;
        uint32_t at;
        std::vector<Field> fields;
    };
    const Case cases[] = {
        {"short of the size by 8", 992, 1000, 1992, 2000, 50, true, 8, {{8, 8}}},
        {"the size itself", 1000, 1000, 2000, 2000, 50, true, 8, {{0, 8}}},
        {"beyond the size by 10", 1010, 1000, 2010, 2000, 50, true, 8, {{-10, 8}}},
        {"hard: the second sample is off by 2", 992, 1000, 1990, 2000, 50, true, 8, {}},
        {"tolerant: within the delta", 992, 1000, 1990, 2000, 50, false, 8, {{8, 8}}},
        {"tolerant: beyond the delta", 992, 1000, 1900, 2000, 50, false, 8, {}},
        {"a value below the delta never fits", 10, 30, 10, 30, 50, true, 8, {}},
        {"the last offset examined of 100", 992, 1000, 1992, 2000, 50, true, 94, {{8, 94}}},
        {"no field at 95 or above", 992, 1000, 1992, 2000, 50, true, 95, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSignFinder finder;
        Load(finder, {ZoneWith(100, c.at, c.value0), ZoneWith(100, c.at, c.value1)});
        // The sizes are written after Load, in the same order the fuzz target uses after Init.
        finder.Sizes[0] = c.size0;
        finder.Sizes[1] = c.size1;
        g_fields.clear();
        finder.FindShaders(CollectField, c.delta, c.hard);
        EXPECT_EQ(g_fields, c.fields);
    }
}

// The caption is "[offset,D]" followed by d with its sign, and nothing more when d is 0. INT32_MIN
// is printed in full.
TEST(SignFinder, SizeRuleCaptions) {
    EXPECT_EQ(ShaderRowCaption(0, 8), "[8,D]");
    EXPECT_EQ(ShaderRowCaption(8, 8), "[8,D]+8");
    EXPECT_EQ(ShaderRowCaption(-10, 8), "[8,D]-10");
    EXPECT_EQ(ShaderRowCaption(INT32_MIN, 0), "[0,D]-2147483648");
}

// Each test starts with the form shown. Sample writes a file into the program folder and appends
// its path to ListBox1. Settings writes an [SF] section to Settings.ini in the windows folder.
// Texts lists the message-box texts in call order. Row returns a row's caption followed by its
// subitems.
class FinderDialog : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Form18->Show();
    }
    std::string Sample(const std::string& name, const std::string& bytes) {
        const auto path = program / name;
        testsupport::WriteText(path, bytes);
        Form18->ListBox1->Items->Add(path.string().c_str());
        return path.string();
    }
    void Settings(const std::string& lines) {
        testsupport::WriteText(windows / "Settings.ini", "[SF]\n" + lines);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& call : boxes.Calls()) texts.push_back(call.text);
        return texts;
    }
    std::vector<std::string> Row(int i) const {
        TListItem* row = Form18->ListView1->Items->Item[i];
        std::vector<std::string> cells{row->Caption.str()};
        for (int s = 0; s < row->SubItems->Count; ++s)
            cells.push_back(row->SubItems->Strings[s].str());
        return cells;
    }
};

// The scripted dialog is cancelled on its second use, so only two of the three clicks add a path.
// The same path is accepted twice.
TEST_F(FinderDialog, AddAndRemoveFiles) {
    vcl::DialogScript::PushFile(true, "/samples/a.jpg");
    vcl::DialogScript::PushFile(false, "/samples/ignored.jpg");
    vcl::DialogScript::PushFile(true, "/samples/a.jpg");
    for (int i = 0; i < 3; ++i) Form18->Button1->Click();
    // No duplicate check.
    EXPECT_EQ(Form18->ListBox1->Items->Count, 2);
    Form18->ListBox1->Items->Add("/samples/c.jpg");
    Form18->ListBox1->ItemIndex = 0;
    Form18->Button2->Click();
    EXPECT_EQ(Form18->ListBox1->Items->Count, 2);
    EXPECT_EQ(Form18->ListBox1->ItemIndex, 1);
    Form18->ListBox1->ItemIndex = -1;
    Form18->Button2->Click();
    EXPECT_EQ(Form18->ListBox1->Items->Count, 2);
    EXPECT_EQ(Form18->ListBox1->ItemIndex, 1);
}

// Each refusal gives exactly one OK-only information box and leaves no rows. The third case shows
// that extensions are compared case-sensitively.
TEST_F(FinderDialog, RefusesUnfitFileLists) {
    struct Case {
        std::vector<std::string> names;
        const char* message;
    };
    const Case cases[] = {
        {{}, "Please press the Add button to add the target files."},
        {{"one.jpg"}, "Program needs as minimum two file for detection."},
        {{"a.JPG", "b.jpg"}, "Different extension. Please check files in the list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Form18->ListBox1->Items->Clear();
        for (const auto& n : c.names) Sample(n, std::string(200, 'z'));
        boxes.Clear();
        Form18->Button6->Click();
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(boxes.Calls()[0].type,
                  static_cast<UINT>(MB_OK | MB_ICONINFORMATION | MB_TASKMODAL));
        EXPECT_EQ(Form18->ListView1->Items->Count, 0);
    }
}

// A sample that cannot be opened is named with the system's reason in one box.
TEST_F(FinderDialog, ASampleThatCannotBeOpenedIsNamedWithTheReason) {
    Sample("a.dat", std::string(200, 'a'));
    // The path lies in a folder that does not exist, so the reported reason is the missing-path
    // text.
    const std::string missing = (program / "gone" / "b.dat").string();
    Form18->ListBox1->Items->Add(missing.c_str());
    Form18->Button6->Click();
    EXPECT_EQ(Texts(), std::vector<std::string>{missing + " cannot be opened: The system cannot "
                                                          "find the path specified."});
    EXPECT_EQ(Form18->ListView1->Items->Count, 0);
}

TEST_F(FinderDialog, IdenticalSamplesShowTheirFirstTwentyBytes) {
    std::string bytes;
    // 120 bytes in which byte 1 is zero. Both samples are identical, yet the row holds only the
    // first 20 bytes.
    for (int i = 0; i < 120; ++i) bytes += static_cast<char>(i == 1 ? 0 : 'A' + i % 26);
    Sample("a.dat", bytes);
    Sample("b.dat", bytes);
    Form18->Button6->Click();
    ASSERT_EQ(Form18->ListView1->Items->Count, 1);
    // Columns: hex with a 0x prefix, text with the zero byte shown as "(0)", then start 0 and
    // length 20.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"0x4100434445464748494A4B4C4D4E4F5051525354",
                                                "A(0)CDEFGHIJKLMNOPQRST", "0", "20"}));
    EXPECT_TRUE(boxes.Calls().empty());
}

// The cell showed "(0)" among replacement marks and broke its line at CR LF.
TEST_F(FinderDialog, TheAsciiCellShowsEveryByteAsOneCharacter) {
    // The explicit length 16 keeps the embedded zeros. The samples differ right after these 16
    // bytes, so the run is exactly the header.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    Sample("a.png", png + std::string(100, 'a'));
    Sample("b.png", png + std::string(100, 'b'));
    Form18->Button6->Click();
    ASSERT_EQ(Form18->ListView1->Items->Count, 1);
    EXPECT_EQ(Row(0)[1], "\u2030PNG....(0)(0)(0).IHDR");
}

// Bytes 0x80-0x9F map as in Windows-1252. The five positions that code page leaves undefined,
// control bytes and 0x7F become '.'. Literal "(0)" text passes through unchanged.
TEST(SignFinder, AsciiCellCharacters) {
    struct Case {
        const char* text;
        const char* cell;
    };
    const Case cases[] = {
        {"A(0)B(0)", "A(0)B(0)"},
        {"\xFF\xD8\xFF\xE0", "\u00FF\u00D8\u00FF\u00E0"},
        {"\x80\x9F\xA0\xA9", "\u20AC\u0178\u00A0\u00A9"},
        {"\x81\x8D\x8F\x90\x9D", "....."},
        {"\x01\x09\x0D\x0A\x1F\x7F ~", "...... ~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AsciiCellText(TAVRO::System::Strings::TStr(c.text)).str(), c.cell);
    }
}

// The only common run is "Q", one byte at offset 1, which is shorter than MinSignatureSize=2, so
// no row is made and one box is shown.
TEST_F(FinderDialog, RunsShorterThanTheMinimumGiveNoRow) {
    Settings("MinSignatureSize=2\n");
    Sample("a.dat", "xQy" + std::string(100, 'a'));
    Sample("b.dat", "zQw" + std::string(100, 'b'));
    Form18->Button6->Click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Signatures not found"});
}

// SignatureMode 0 makes Button6 look for size rules. File sizes of 1000 and 2000 with stored
// values 992 and the second value give d = 8 for both at 1992, and d = 8 versus 10 at 1990. With
// empty settings the row appears for 1992.
TEST_F(FinderDialog, SizeRulesFromSettings) {
    struct Case {
        const char* settings;
        uint32_t second;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"", 1992, {"[8,D]+8"}},
        {"Sh_HardDetection=1\n", 1990, {}},
        {"Sh_HardDetection=0\nSh_Delta=50\n", 1990, {"[8,D]+8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Settings(c.settings);
        Form18->ListBox1->Items->Clear();
        std::string a = ZoneWith(1000, 8, 992), b = ZoneWith(2000, 8, c.second);
        Sample("a.bin", a);
        Sample("b.bin", b);
        Form18->SignatureMode = 0;
        boxes.Clear();
        Form18->Button6->Click();
        std::vector<std::string> rows;
        for (int i = 0; i < Form18->ListView1->Items->Count; ++i) rows.push_back(Row(i)[0]);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(Texts(), c.rows.empty() ? std::vector<std::string>{"Shaders not found"}
                                          : std::vector<std::string>{});
    }
    // This relies on the last case leaving its one row.
    Form18->ListView1->Selected = Form18->ListView1->Items->Item[0];
    Form18->Button3->Click();
    EXPECT_EQ(Form18->ResultOffset, 1u);
    EXPECT_EQ(Form18->ResultShader, "[8,D]+8");
}

// The 99-byte sample is shorter than the active zone. Cancel leaves it selected and stops without
// rows. OK removes it and leaves the other two.
TEST_F(FinderDialog, AShortSampleIsOfferedForRemoval) {
    Sample("a.jpg", std::string(200, 'a'));
    const std::string shortOne = Sample("short.jpg", std::string(99, 'a'));
    Sample("c.jpg", std::string(200, 'a'));
    boxes.Script({IDCANCEL});
    Form18->Button6->Click();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "short.jpg");
    EXPECT_EQ(boxes.Calls()[0].text,
              "File size is less than active zone size. Remove it from the list?");
    EXPECT_EQ(boxes.Calls()[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(Form18->ListBox1->ItemIndex, 1);
    EXPECT_EQ(Form18->ListView1->Items->Count, 0);

    boxes.Script({IDOK});
    Form18->Button6->Click();
    EXPECT_EQ(Form18->ListBox1->Items->Count, 2);
    EXPECT_EQ(Form18->ListBox1->Items->IndexOf(shortOne.c_str()), -1);
}

TEST_F(FinderDialog, AnUnusableSampleOrZoneEndsTheDetection) {
    Sample("a.jpg", std::string(200, 'a'));
    Form18->ListBox1->Items->Add((program / "gone.jpg").string().c_str());
    // With one box from the file layer, the list's state is unchanged.
    Form18->Button6->Click();
    // Only the file layer's own report: the dialog adds nothing.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "");
    EXPECT_EQ(Form18->ListView1->Items->Count, 0);

    // Each out-of-range ActiveZone value gives exactly one box whose text names the key.
    for (const char* zone : {"-1", "2147483647"}) {
        SCOPED_TRACE(zone);
        Settings(std::string("ActiveZone=") + zone + "\n");
        boxes.Clear();
        Form18->Button6->Click();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_NE(boxes.Calls()[0].text.find("ActiveZone"), std::string::npos);
    }
}

TEST_F(FinderDialog, InsertNeedsARowAndASelection) {
    // Clicked before any row exists, which gives the first message. The second click, after
    // detection with nothing selected, gives the second.
    Form18->Button3->Click();
    Sample("a.dat", "same" + std::string(100, 'a'));
    Sample("b.dat", "same" + std::string(100, 'b'));
    Form18->Button6->Click();
    Form18->Button3->Click();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Please add files ...", "Please select item"}));
    EXPECT_EQ(Form18->ResultOffset, kNoResult);

    // Insert uses the caption as edited, not the detected bytes, and reports offset 0.
    Form18->ListView1->Items->Item[0]->Caption = "0x73616D";  // edited by the user
    Form18->ListView1->Selected = Form18->ListView1->Items->Item[0];
    Form18->Button3->Click();
    EXPECT_EQ(Form18->ResultOffset, 0u);
    EXPECT_EQ(Form18->ResultText, "0x73616D");
}

}  // namespace
