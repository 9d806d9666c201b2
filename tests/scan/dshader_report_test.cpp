// The error boxes of the D-Shader processor and the silence of its task-engine
// twin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/hooks.h"
#include "platform/win32/win32.h"
#include "scan/dshader/shader_processor.h"

namespace {

namespace fs = std::filesystem;

// One message box as the sink received it: its text, its caption and the MB_ style flags it was
// shown with.
struct Box {
    std::string text, caption;
    UINT style;
};

// Each test gets an empty report folder set as the program folder, and a sink that records every
// message box instead of showing it. The sink answers IDOK, so the caller carries on as if the
// user had pressed OK.
class ShaderReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TROVEX_TEST_TMP");
        folder = fs::path(tmp ? tmp : "/tmp/trovex-scan-report") / "report";
        // Every test uses the same "report" folder, so clearing it here keeps a dsh_script.txt
        // written by one test out of the next. A test that expects the fallback "Unknown script
        // error." relies on this.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The processor looks up dsh_script.txt in the program folder, so pointing that folder
        // here lets WriteTexts decide which messages the boxes show.
        win32::SetProgramFolderOverride(folder.string());
        win32::SetMessageBoxSink(
            [this](HWND, const std::string& text, const std::string& caption, UINT style) {
                // The lock is needed because ReportsFromSeveralThreads calls the sink from four
                // threads at once, and they all push into the same vector.
                std::lock_guard<std::mutex> lock(mutex);
                boxes.push_back({text, caption, style});
                return IDOK;
            });
    }
    void TearDown() override {
        // The sink lambda captures this, so it must be removed before the fixture is destroyed.
        // Otherwise a later report would write into a vector that no longer exists.
        win32::SetMessageBoxSink(nullptr);
        win32::SetProgramFolderOverride("");
    }
    void WriteTexts(const std::string& body) {
        // Writes an "[ERRORS]" section whose lines are "code=text" ending in CRLF. The temporary
        // stream is closed at the end of the statement, so the file is complete before any
        // processor reads it.
        std::ofstream(folder / "dsh_script.txt") << "[ERRORS]\r\n" << body;
    }

    fs::path folder;
    std::mutex mutex;
    std::vector<Box> boxes;
};

// Kept as a std::string so the expected texts can end with "+ kSupport".
const std::string kSupport = kShaderSupportLine;

// The layout traced here is "E<code> <message>.", a blank line, the mode's context, "Format
// <name>", "Shader:", the quoted script and the support line. Size mode supplies the context "the
// shader of the size detection.".
TEST_F(ShaderReportTest, SizeScriptErrorWithoutTextFile) {
    TFastShaderProcessor p;
    p.Mode = kShaderModeSize;
    p.FormatName = "ZIP";
    p.ScriptText = "[0,B] == 1 == 1";
    const uint8_t data[] = {1};
    p.SetData(data, sizeof data, 0);
    ShaderValue v = MakeShaderValue();
    // In the task-engine test below, the same script records kShaderErrKindsDiffer. With no text
    // file written, its message falls back to "Unknown script error.".
    p.Evaluate("[0,B] == 1 == 1", v);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "D-Shader Error");
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].text,
              "E1016 Unknown script error.\n\nthe shader of the size detection.\nFormat ZIP\n"
              "Shader:\n\n\"[0,B] == 1 == 1\"\n\n" +
                  kSupport);
    // After the box is shown, TokenCode holds kTokenReported.
    EXPECT_EQ(p.TokenCode, kTokenReported);
}

// The cases cover these rules. A file text with or without its own final period ends with exactly
// one. Mode 0 gives only the format name, with no "Format" prefix. Syntax mode changes the caption
// and leaves out the context and the script. Code 1030 is not in the file, so it falls back.
TEST_F(ShaderReportTest, TextsComeFromTheFileBesideTheProgram) {
    WriteTexts("1005=Operand expected\r\n2002=Minus needs a number.\r\n");
    struct {
        int mode;
        int code;
        const char* caption;
        std::string text;
    } cases[] = {
        {kShaderModeCheckUp, 1005, "D-Shader Error",
         "E1005 Operand expected.\n\nthe checkup.\nFormat GIF\nShader:\n\n\"s\"\n\n" + kSupport},
        {kShaderModeCheckUp, 2002, "D-Shader Error",
         "E2002 Minus needs a number.\n\nthe checkup.\nFormat GIF\nShader:\n\n\"s\"\n\n" +
             kSupport},
        {0, 1005, "D-Shader Error",
         "E1005 Operand expected.\n\nGIF\nShader:\n\n\"s\"\n\n" + kSupport},
        {kShaderModeSyntax, 1030, "D-Shader Syntax Error",
         "E1030 Unknown script error.\n\n" + kSupport},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the size check counts only this case's box.
        boxes.clear();
        TFastShaderProcessor p;
        p.Mode = c.mode;
        p.FormatName = "GIF";
        p.ScriptText = "s";
        p.ReportError(c.code);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].text, c.text);
    }
}

TEST_F(ShaderReportTest, EveryErrorHasItsOwnBox) {
    TFastShaderProcessor p;
    ShaderValue v = MakeShaderValue();
    // The script divides by zero twice. A box count equal to ErrorCount and at least 2 shows that
    // evaluation goes on after the first error and that each error gets its own box.
    p.Evaluate("5 / 0 + 7 % 0", v);
    EXPECT_EQ(boxes.size(), static_cast<size_t>(p.ErrorCount));
    EXPECT_GE(boxes.size(), 2u);
}

// Scan threads report on their own thread; reports from several at once all
// arrive whole.
TEST_F(ShaderReportTest, ReportsFromSeveralThreads) {
    // Each thread owns its processor, but all threads share the one text file and the one sink.
    WriteTexts("1031=Division by zero\r\n");
    constexpr int kThreads = 4, kRuns = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            TFastShaderProcessor p;
            p.FormatName = "T";
            for (int i = 0; i < kRuns; ++i) {
                ShaderValue v = MakeShaderValue();
                p.Evaluate("1 / 0", v);
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 threads times 25 runs gives 100 boxes, so an equal count means none was lost. rfind(...,
    // 0) == 0 only tests that the text starts with that prefix.
    ASSERT_EQ(boxes.size(), static_cast<size_t>(kThreads * kRuns));
    for (const Box& b : boxes) EXPECT_EQ(b.text.rfind("E1031 Division by zero.\n\n", 0), 0u);
}

// The text file shipped beside the programs has a text for every code the
// evaluator and the scans report.
TEST_F(ShaderReportTest, ShippedTextsCoverEveryCode) {
    const char* source = std::getenv("TROVEX_SOURCE_DIR");
    // The test fails rather than skips when TROVEX_SOURCE_DIR is not set.
    ASSERT_NE(source, nullptr);
    // copy_file fails if the target exists, and SetUp's clearing of the folder prevents that.
    fs::copy_file(fs::path(source) / "scan/dshader/dsh_script.txt", folder / "dsh_script.txt");
    const int codes[] = {kShaderErrLineInString,  kShaderErrBadReadType,  kShaderErrNoOperand,
                         kShaderErrNoMemory,      kShaderErrKindsDiffer,  kShaderErrStringsOrdered,
                         kShaderErrCheckUpKind,   kShaderErrUnknownType,  kShaderErrReadOutside,
                         kShaderErrDivision,      kShaderErrTokenTooLong, kShaderErrStringTooLong,
                         kShaderErrBitCount,      kShaderErrTooDeep,      kShaderErrMinusNotNumber,
                         kShaderErrStringReadName};
    TFastShaderProcessor p;
    p.Mode = kShaderModeSyntax;
    for (int code : codes) {
        const std::string message = p.ErrorMessage(code);
        // The message must not be the fallback text. It must also not hold "..", which would
        // appear if a period were added to a file text that already ends with one.
        EXPECT_EQ(message.find(kShaderUnknownError), std::string::npos) << code;
        EXPECT_EQ(message.find(".."), std::string::npos) << code;
    }
}

// The ZEMTA processor runs the same failing script but shows no box. The error shows up only as
// the value's kind, as TokenCode and as FirstError.
TEST_F(ShaderReportTest, TaskEngineProcessorIsSilent) {
    ZEMTA::TFastShaderProcessor p;
    const uint8_t data[] = {1};
    p.SetData(data, sizeof data, 0);
    ShaderValue v = MakeShaderValue();
    p.Evaluate("[0,B] == 1 == 1", v);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(v.Kind, kShaderError);
    EXPECT_EQ(p.TokenCode, kTokenReported);
    EXPECT_EQ(p.FirstError, kShaderErrKindsDiffer);
}

}  // namespace
