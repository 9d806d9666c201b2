// Values and error codes of D-Shader scripts over small data buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scan/dshader/shader_evaluator.h"

namespace {

// Keeps every reported code in order.
class RecordingEvaluator : public ShaderEvaluator {
public:
    // Each code is kept before the base handles it, so Check can compare the whole sequence with
    // the FirstError and ErrorCount the base keeps.
    void ReportError(int code) override {
        Codes.push_back(code);
        ShaderEvaluator::ReportError(code);
    }
    std::vector<int> Codes;
};

// The value is compared only for numbers and booleans, and the text only when text is not null.
struct Case {
    const char* script;
    std::vector<uint8_t> data;
    uint8_t kind;      // expected kind of the result
    int32_t value;     // expected value (numbers and booleans)
    const char* text;  // expected text (strings), or nullptr
    int firstError;    // first reported code, 0 for none
};

// Carriage returns are written as \r so that a failing script prints on one trace line.
std::string Describe(const Case& c) {
    std::string s;
    for (const char* p = c.script; *p; ++p)
        s += *p == '\r' ? std::string("\\r") : std::string(1, *p);
    return "script '" + s + "'";
}

// Size mode with the match at offset 0 is the default. Besides the kind, value and text, every
// case must have a first recorded code equal to FirstError and an ErrorCount equal to the number
// of codes.
void Check(const Case& c, int mode = kShaderModeSize, size_t match = 0) {
    RecordingEvaluator ev;
    ev.Mode = mode;
    ev.SetData(c.data.data(), c.data.size(), match);
    ShaderValue v = MakeShaderValue();
    ev.Evaluate(c.script, v);
    SCOPED_TRACE(Describe(c));
    EXPECT_EQ(v.Kind, c.kind);
    if (c.kind == kShaderNumber || c.kind == kShaderBoolean) {
        EXPECT_EQ(v.Value, c.value);
    }
    if (c.text) {
        EXPECT_STREQ(v.Text, c.text);
    }
    EXPECT_EQ(ev.Codes.empty() ? 0 : ev.Codes.front(), c.firstError);
    EXPECT_EQ(ev.FirstError, c.firstError);
    EXPECT_EQ(ev.ErrorCount, static_cast<int>(ev.Codes.size()));
    // The text must end inside its buffer whatever the result's kind, errors included.
    EXPECT_LT(std::strlen(v.Text), sizeof v.Text);
}

using B = std::vector<uint8_t>;
// Short names for the result kinds keep each case on one line.
const uint8_t N = kShaderNumber, T = kShaderBoolean, S = kShaderString, E = kShaderError;

// The examples the language is explained with.
TEST(ShaderEval, LanguageExamples) {
    // Traces: "[4,D]+16" reads the little-endian dword 0x10 at offset 4 and gives 32. "-[0,b]"
    // reads 0x80 as the signed byte -128 and negates it to 128. "[0, 4, 8]" takes 8 bits from bit
    // 4 of 0x02B0, giving 0x2B = 43. "[0,S 4]" stops at the zero byte, leaving "AB". Only the
    // first expression counts: "12ab", "0X10" and the second line are ignored. A '?' without an
    // else whose condition fails gives no value.
    const Case cases[] = {
        {"[4,D]+16", B{0, 0, 0, 0, 0x10, 0, 0, 0}, N, 32, nullptr, 0},
        {"[4,D]-16", B{0, 0, 0, 0, 0x10, 0, 0, 0}, N, 0, nullptr, 0},
        {"[0,B] == 77 && [1,B] == 90", B{0x4D, 0x5A}, T, 1, nullptr, 0},
        {"[0,B] == 77 && [1,B] == 90", B{0x4D, 0x00}, T, 0, nullptr, 0},
        {"([0,B] == 77) & ([1,B] == 90)", B{0x4D, 0x5A}, T, 1, nullptr, 0},
        {"([0,B] == 77) & ([1,B] == 90)", B{0x4D, 0x5B}, T, 0, nullptr, 0},
        {"[0,B] == 1 == 1", B{1}, E, 0, nullptr, 1016},
        {"([0,B] == 1) == ([1,B] == 2)", B{1, 2}, T, 1, nullptr, 0},
        {"5 = 5", B{}, T, 1, nullptr, 0},
        {"5 =6", B{}, E, 0, nullptr, 1005},
        {"\"ab\" + \"cd\"", B{}, S, 0, "abcd", 0},
        {"\"ab\" < \"cd\"", B{}, E, 0, nullptr, 1017},
        {"\"ab\" - 1", B{}, E, 0, nullptr, 2002},
        {"5 - -3", B{}, N, 8, nullptr, 0},
        {"- -3", B{}, E, 0, nullptr, 1005},
        {"-(-3)", B{}, N, 3, nullptr, 0},
        {"-[0,b]", B{0xFF}, N, 1, nullptr, 0},
        {"-[0,b]", B{0x80}, N, 128, nullptr, 0},
        {"0X10", B{}, N, 0, nullptr, 0},
        {"0xFFFFFFFF", B{}, N, -1, nullptr, 0},
        {"4294967297", B{}, N, 1, nullptr, 0},
        {"? [0,B] == 1 { 10 } : { 20 }", B{1}, N, 10, nullptr, 0},
        {"? [0,B] == 1 { 10 } : { 20 }", B{2}, N, 20, nullptr, 0},
        {"? [0,B] == 1 { 10 }", B{2}, kShaderNone, 0, nullptr, 0},
        {"[0,Dword]", B{1, 2, 0, 0}, N, 0x201, nullptr, 0},
        {"[0 D]", B{1, 2, 0, 0}, E, 0, nullptr, 1001},
        {"[0,Q]", B{1, 2, 0, 0}, E, 0, nullptr, 1023},
        {"[0, 4, 8]", B{0xB0, 0x02, 0, 0}, N, 43, nullptr, 0},
        {"[0,S 4]", B{0x41, 0x42, 0x00, 0x43}, S, 0, "AB", 0},
        {"[0,D] ; comment", B{7, 0, 0, 0}, N, 7, nullptr, 0},
        {"[0,B]\r\n[1,B] + 5", B{7, 8}, N, 7, nullptr, 0},
        {"   ", B{}, E, 0, nullptr, 1005},
        {"", B{}, E, 0, nullptr, 1005},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ShaderEval, OperatorsAndWidths) {
    // Division truncates toward zero, so -7 / 2 is -3 and -7 % 2 is -1. Shift counts wrap, so 1 <<
    // 33 is 2. Decimal literals wrap modulo 2^32, while a hex literal too large for 32 bits gives
    // -1. In "[0, 28, 8]", bits 28–31 of 0x87654321 (8) come first and bits 0–3 (1) follow, giving
    // 0x18.
    const Case cases[] = {
        {"2 + 3 * 4", B{}, N, 14, nullptr, 0},
        {"(2 + 3) * 4", B{}, N, 20, nullptr, 0},
        {"10 - 4 - 3", B{}, N, 3, nullptr, 0},
        {"-7 / 2", B{}, N, -3, nullptr, 0},
        {"-7 % 2", B{}, N, -1, nullptr, 0},
        {"1 | 6", B{}, N, 7, nullptr, 0},
        {"6 ^ 3", B{}, N, 5, nullptr, 0},
        {"6 & 3", B{}, N, 2, nullptr, 0},
        {"[0,B] | 0x100", B{0x01}, N, 1, nullptr, 0},  // 8-bit width keeps the low byte
        {"[0,I] & 0xFFFFF", B{0xFF, 0xFF}, N, 0xFFFF, nullptr, 0},
        {"[0,i]", B{0xFF, 0xFF}, N, -1, nullptr, 0},
        {"[0,I]", B{0xFF, 0xFF}, N, 65535, nullptr, 0},
        {"[0,b]", B{0x80}, N, -128, nullptr, 0},
        {"[0,d]", B{0xFF, 0xFF, 0xFF, 0xFF}, N, -1, nullptr, 0},
        {"1 << 31", B{}, N, INT32_MIN, nullptr, 0},
        {"1 << 33", B{}, N, 2, nullptr, 0},
        {"-8 >> 1", B{}, N, -4, nullptr, 0},
        {"[0,B] << 4", B{0xFF}, N, 0xFF0, nullptr, 0},
        {"~[0,B]", B{0x0F}, N, -16, nullptr, 0},
        {"~0", B{}, N, -1, nullptr, 0},
        {"+5", B{}, N, 5, nullptr, 0},
        {"!(1 == 1)", B{}, T, 0, nullptr, 0},
        {"1 == 1 || 1 == 2", B{}, T, 1, nullptr, 0},
        {"1 == 2 && 1 == 1", B{}, T, 0, nullptr, 0},
        {"\"ab\" == \"ab\"", B{}, T, 1, nullptr, 0},
        {"\"ab\" != \"ab\"", B{}, T, 0, nullptr, 0},
        {"\"ab\" == 1", B{}, E, 0, nullptr, 1016},
        {"2 >= 3", B{}, T, 0, nullptr, 0},
        {"3 >= 3", B{}, T, 1, nullptr, 0},
        {"3 <= 2", B{}, T, 0, nullptr, 0},
        {"-1 < 0", B{}, T, 1, nullptr, 0},
        {"0xFFFFFFFF > 0", B{}, T, 0, nullptr, 0},  // compared as signed
        {"12ab", B{}, N, 12, nullptr, 0},
        {"1.5", B{}, N, 1, nullptr, 0},
        {"0x100000000", B{}, N, -1, nullptr, 0},
        {"0x0000000000000001", B{}, N, 1, nullptr, 0},  // leading zeros are not significant
        {"0x", B{}, N, 0, nullptr, 0},
        {"0x7FFFFFFF + 1", B{}, N, INT32_MIN, nullptr, 0},
        {"65536 * 65536", B{}, N, 0, nullptr, 0},
        {"-0x80000000", B{}, N, INT32_MIN, nullptr, 0},
        {"(1", B{}, N, 1, nullptr, 0},
        {"1 ; no line end", B{}, N, 1, nullptr, 0},
        {"1\r", B{}, N, 1, nullptr, 0},
        {"\"abc", B{}, S, 0, "abc", 0},
        {"\"ab\rcd\"", B{}, S, 0, "ab", 1000},
        {"_", B{}, E, 0, nullptr, 1005},
        {"abc", B{}, E, 0, nullptr, 1005},
        {"? 1 { ? 0 {1} : {2} } : { 3 }", B{}, N, 2, nullptr, 0},
        {"? 0 { {{}} 1 } : { 4 }", B{}, N, 4, nullptr, 0},
        // Only a condition of exactly 1 is true.
        {"? 2 {10} : {20}", B{}, N, 20, nullptr, 0},
        {"? -1 {10} : {20}", B{}, N, 20, nullptr, 0},
        {"? 1 {10} : {20}", B{}, N, 10, nullptr, 0},
        {"[0, S N 3]", B{'A', 'B', 'C', 'D'}, S, 0, "ABC", 0},
        {"[0, S X 3]", B{'A', 'B', 'C', 'D'}, E, 0, nullptr, 2015},
        {"[0, S 0]", B{}, S, 0, "", 0},
        {"[1, 0, 32]", B{0, 0x78, 0x56, 0x34, 0x12}, N, 0x12345678, nullptr, 0},
        {"[0, 28, 8]", B{0x21, 0x43, 0x65, 0x87}, N, 0x18, nullptr, 0},  // bits wrap modulo 32
    };
    for (const Case& c : cases) Check(c);
}

// Limits of the data model: every crossing gives an error value, never a
// read or write outside the data, the token or the value.
TEST(ShaderEval, LimitsGiveErrorValues) {
    // Each part holds 79 characters. Three joined make 237 and still fit a value's text, but four
    // make 316 and give 1033, as does asking "[0,S 252]" for 252 characters.
    const std::string longDigits(80, '1');
    const std::string longString = "\"" + std::string(100, 'a') + "\"";
    const std::string part = "\"" + std::string(79, 'a') + "\"";
    const std::string tooLongSum = part + " + " + part + " + " + part + " + " + part;
    const std::string fitsSum = part + " + " + part + " + " + part;
    // 1030 marks a read beyond the data: "[1,D]" needs bytes 1 to 4 of four. 1031 is division or
    // remainder by zero, or the overflowing INT32_MIN by -1. 1032 is a token that is too long.
    // 1033 is a value or string length that is too long or negative. 1034 is a bit count outside 0
    // to 32.
    const Case cases[] = {
        {"[4,D]", B{1, 2, 3, 4}, E, 0, nullptr, 1030},
        {"[1,D]", B{1, 2, 3, 4}, E, 0, nullptr, 1030},
        {"[-1,B]", B{1, 2, 3, 4}, E, 0, nullptr, 1030},
        {"[0x7FFFFFFF,B]", B{1}, E, 0, nullptr, 1030},
        {"[0,B]", B{}, E, 0, nullptr, 1030},
        {"[0,S 8]", B{'A', 'B'}, E, 0, nullptr, 1030},
        {"[0,S 2]", B{'A', 'B'}, S, 0, "AB", 0},
        {"[0, 0, 8]", B{1, 2, 3}, E, 0, nullptr, 1030},
        {"5 / 0", B{}, E, 0, nullptr, 1031},
        {"5 % 0", B{}, E, 0, nullptr, 1031},
        {"0x80000000 / -1", B{}, E, 0, nullptr, 1031},
        {"0x80000000 % -1", B{}, E, 0, nullptr, 1031},
        {longDigits.c_str(), B{}, E, 0, nullptr, 1032},
        {longString.c_str(), B{}, E, 0, nullptr, 1032},
        {tooLongSum.c_str(), B{}, E, 0, nullptr, 1033},
        {fitsSum.c_str(), B{}, S, 0, nullptr, 0},
        {"[0,S 252]", B{'A'}, E, 0, nullptr, 1033},
        {"[0,S -1]", B{'A'}, E, 0, nullptr, 1033},
        {"[0, 0, 33]", B{1, 2, 3, 4}, E, 0, nullptr, 1034},
        {"[0, 0, -1]", B{1, 2, 3, 4}, E, 0, nullptr, 1034},
    };
    for (const Case& c : cases) Check(c);
}

// With the match at byte 1, offset -1 reads byte 0 and offset 1 reads byte 2. Offsets 2 and -2
// fall outside the three bytes.
TEST(ShaderEval, OffsetsCountFromTheMatchPosition) {
    const Case cases[] = {
        {"[-1,B]", B{0x11, 0x22, 0x33}, N, 0x11, nullptr, 0},
        {"[1,B]", B{0x11, 0x22, 0x33}, N, 0x33, nullptr, 0},
        {"[2,B]", B{0x11, 0x22, 0x33}, E, 0, nullptr, 1030},
        {"[-2,B]", B{0x11, 0x22, 0x33}, E, 0, nullptr, 1030},
    };
    for (const Case& c : cases) Check(c, kShaderModeSize, 1);
}

// The ReadOutside flag outlives an error that '||' turns into a boolean. Evaluating another script
// on the same evaluator resets both the flag and ErrorCount.
TEST(ShaderEval, ReadOutsideIsRecordedEvenWhenTheValueRecovers) {
    // '||' turns the error into a boolean; the scan still has to see the read.
    RecordingEvaluator ev;
    const uint8_t data[2] = {1, 2};
    ev.SetData(data, sizeof data, 0);
    ShaderValue v = MakeShaderValue();
    ev.Evaluate("[100,B] == 1 || 1 == 1", v);
    EXPECT_EQ(v.Kind, kShaderBoolean);
    EXPECT_TRUE(ev.ReadOutside);
    ShaderValue w = MakeShaderValue();
    ev.Evaluate("[1,B] == 2", w);  // a new script clears the record
    EXPECT_FALSE(ev.ReadOutside);
    EXPECT_EQ(ev.ErrorCount, 0);
    EXPECT_EQ(w.Value, 1);
}

// One level below kMaxDepth still parses. Deeper nesting gives 1035 even with 5000 unclosed
// parentheses, so depth is checked as levels open, not after they close. A unary minus followed by
// another minus gives 1005 at once, as "- -3" shows, so the long chain of minus signs never nears
// the depth limit.
TEST(ShaderEval, NestingIsBounded) {
    auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '(') + "1" +
               std::string(static_cast<size_t>(depth), ')');
    };
    Check({nested(ShaderEvaluator::kMaxDepth - 1).c_str(), B{}, N, 1, nullptr, 0});
    Check({nested(ShaderEvaluator::kMaxDepth + 5).c_str(), B{}, E, 0, nullptr, 1035});
    Check({std::string(5000, '(').c_str(), B{}, E, 0, nullptr, 1035});
    Check({(std::string(3000, '-') + "1").c_str(), B{}, E, 0, nullptr, 1005});
}

// In syntax mode no byte of the data is read, even with empty data. A number read gives 0, a bit
// field gives 0 and a string read gives a fixed text. An unknown read type and an oversized string
// length still give their codes.
TEST(ShaderEval, SyntaxCheckReadsNothing) {
    const Case cases[] = {
        {"[100,D] + 1", B{}, N, 1, nullptr, 0},
        {"[0,S 4]", B{}, S, 0, "test string from the offset in a file...", 0},
        {"[0, 4, 8]", B{}, N, 0, nullptr, 0},
        {"[0,Q]", B{}, E, 0, nullptr, 1023},
        {"[0,S 300]", B{}, E, 0, nullptr, 1033},
    };
    for (const Case& c : cases) Check(c, kShaderModeSyntax);
}

// Only "1+2" is evaluated, giving 3. The array has no terminating zero, so the length alone must
// bound the scan.
TEST(ShaderEval, ScriptLengthIsARealEnd) {
    // The text after the given length is never read, zero or not.
    const char script[] = {'1', '+', '2', '9', '9'};
    RecordingEvaluator ev;
    ShaderValue v = MakeShaderValue();
    ev.Evaluate(script, 3, v);
    EXPECT_EQ(v.Kind, kShaderNumber);
    EXPECT_EQ(v.Value, 3);
    EXPECT_TRUE(ev.Codes.empty());
}

// After an error, TokenCode holds kTokenReported. A script that ends right after '+' gives exactly
// one 1005.
TEST(ShaderEval, ErrorsMarkTheTokenCode) {
    RecordingEvaluator ev;
    ShaderValue v = MakeShaderValue();
    ev.Evaluate("1 +", v);
    EXPECT_EQ(ev.TokenCode, kTokenReported);
    EXPECT_EQ(ev.Codes, std::vector<int>{1005});
}

}  // namespace
