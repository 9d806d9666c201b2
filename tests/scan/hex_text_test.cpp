// Hexadecimal text to bytes and back, and the ASCII rendering of byte runs.
#include "scan/formatdb/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TAVRO::System::Memory::THeap;
using TAVRO::System::Strings::TStr;

// Runs HexTextToBytes on the text, then copies the heap's Size() bytes into a vector so that each
// case can compare bytes by value.
std::vector<uint8_t> ToBytes(const char* text) {
    THeap out;
    HexTextToBytes(TStr(text), out);
    const uint32_t size = out.Size();
    const uint8_t* p = static_cast<const uint8_t*>(out.Memory());
    return std::vector<uint8_t>(p, p + size);
}

// An odd trailing digit is dropped ("0x414" gives only 0x41), and the first two characters are
// skipped whether or not they read "0x".
TEST(HexText, TextToBytes) {
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0x4d5a", {0x4D, 0x5A}},
        {"0X4D5A", {0x4D, 0x5A}},
        {"0x", {}},
        {"0x414", {0x41}},
        {"0xZZ", {0x53}},  // no validation: the digits' arithmetic still gives a byte
        {"0x00ff10", {0x00, 0xFF, 0x10}},
        {"ab0A10", {0x0A, 0x10}},  // the prefix is skipped whatever it is
    };
    for (const auto& c : cases) EXPECT_EQ(ToBytes(c.text), c.bytes) << c.text;
}

// The conversion must read its input without changing it.
TEST(HexText, CallersTextIsNotChanged) {
    TStr text("0xab");
    THeap out;
    HexTextToBytes(text, out);
    EXPECT_STREQ(text.c_str(), "0xab");
}

// The first character is the high digit: 'A','0' gives 0xA0, not 0x0A.
TEST(HexText, PairArithmetic) {
    const struct {
        char a, b;
        uint8_t byte;
    } cases[] = {
        {'0', '0', 0x00}, {'F', 'F', 0xFF}, {'A', '0', 0xA0},
        {'9', 'B', 0x9B}, {' ', '1', 0x90},  // a first character below '0' borrows from the second
    };
    for (const auto& c : cases) EXPECT_EQ(HexPairToByte(c.a, c.b), c.byte) << c.a << c.b;
}

// The output is "0x" followed by two uppercase digits per byte, so an empty run gives just "0x".
TEST(HexText, BytesToText) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0x01, 0x10}, "0x0110"}, {{0x00}, "0x00"},         {{}, "0x"},
        {{0x0F, 0x10}, "0x0F10"}, {{0xAB, 0xFF}, "0xABFF"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(
            BytesToHexText(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 16).c_str(),
            c.text);
    }
}

// 256 bytes give 2 prefix characters plus 2 per byte, 514 in all, and parsing that text back must
// return the values 0 to 255 in order.
TEST(HexText, EveryByteSurvivesTheRoundTrip) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    TStr text = BytesToHexText(all.data(), 256, 16);
    EXPECT_EQ(text.Length(), 2u + 512u);
    EXPECT_EQ(ToBytes(text.c_str()), all);
}

// In the ASCII form each zero byte is written as "(0)".
TEST(HexText, BufferForms) {
    THeap buffer;
    ASSERT_TRUE(buffer.Alloc(4));
    const uint8_t bytes[] = {0x41, 0x00, 0x42, 0x00};
    ASSERT_TRUE(buffer.CopyFrom(bytes, 4, 0, 0));
    EXPECT_STREQ(BytesToAsciiText(buffer).c_str(), "A(0)B(0)");
    EXPECT_STREQ(BytesToHexText(buffer, 16).c_str(), "0x41004200");

    // An empty buffer does not give an empty string; the ASCII form returns the library's
    // invalid-string text instead.
    THeap empty;
    ASSERT_TRUE(empty.Alloc(0));
    EXPECT_STREQ(BytesToAsciiText(empty).c_str(), "[TAVRO]: invalid_string");
}

}  // namespace
