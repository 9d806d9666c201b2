// The value of a D-Shader expression or sub-expression, and the numbers the
// language reports its errors with.
#pragma once

#include <cstdint>

// Kinds of a value.
enum : uint8_t {
    kShaderNone = 0,  // a record that no rule has filled yet
    kShaderString = 1,
    kShaderNumber = 2,
    kShaderError = 3,
    kShaderBoolean = 4,
};

// Widths of a number, as letters.
enum : uint8_t {
    kShaderWidth32 = 'd',
    kShaderWidth16 = 'f',
    kShaderWidth8 = 'i',
};

// Longest string value and token text, without their terminating zero.
inline constexpr int kShaderMaxText = 251;
inline constexpr int kShaderMaxToken = 79;

struct ShaderValue {
    char Text[kShaderMaxText + 1];
    int32_t Value;
    uint8_t Kind;
    // Bit width of a number ('d', 'f', 'i'); in an error made by a
    // comparison, the sub-code instead (16 kinds differ, 17 strings ordered).
    uint8_t Width;
    uint8_t Radix;
};

// Every record starts zeroed: an empty text, value 0, no kind and no width,
// so a field that a rule leaves unset never carries an earlier value.
inline ShaderValue MakeShaderValue() { return ShaderValue{}; }

// Error codes. 1000 plus a sub-code for the tokenizer, the comparisons, the
// data reads and the literals; 2002 and 2015 for '-' and the string read.
enum ShaderErrorCode : int {
    kShaderErrLineInString = 1000,
    kShaderErrBadReadType = 1001,
    kShaderErrNoOperand = 1005,
    kShaderErrNoMemory = 1015,
    kShaderErrKindsDiffer = 1016,
    kShaderErrStringsOrdered = 1017,
    kShaderErrCheckUpKind = 1018,
    kShaderErrUnknownType = 1023,
    // A data read that would touch a byte outside the data it was given.
    kShaderErrReadOutside = 1030,
    // A division or remainder by 0, or of the smallest number by -1.
    kShaderErrDivision = 1031,
    // A token longer than 79 characters.
    kShaderErrTokenTooLong = 1032,
    // A string value longer than 251 characters, or a negative string length.
    kShaderErrStringTooLong = 1033,
    // A bit field whose count is outside 0 to 32.
    kShaderErrBitCount = 1034,
    // Expressions nested deeper than the evaluator allows.
    kShaderErrTooDeep = 1035,
    kShaderErrMinusNotNumber = 2002,
    kShaderErrStringReadName = 2015,
};
