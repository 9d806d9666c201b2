// The D-Shader evaluator: a recursive-descent interpreter that reads a script
// token by token and computes its value in the same pass. The two processors
// (the one that shows its errors in boxes and the silent one of the task
// engine) differ only in how they report an error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/dshader/shader_value.h"

// Token codes and kinds.
enum : int32_t {
    kTokenOther = 0,
    kTokenLineEnd = 9,
    kTokenEnd = 10,
    kTokenReported = 100,  // set by every error report
};
enum : int32_t {
    kKindNothing = 0,
    kKindDelimiter = 1,  // also the line-end and end-of-text tokens
    kKindName = 2,
    kKindNumber = 3,
    kKindTypeName = 5,  // a name read in the type position of a data read
    kKindString = 6,
};

// What a script is evaluated for; only the syntax check changes evaluation.
enum : int32_t {
    kShaderModeSize = 1,
    kShaderModeCheckUp = 2,
    kShaderModeSyntax = 7,
};

class ShaderEvaluator {
public:
    // Deepest nesting of expressions ('(', '?', data reads); a script from the
    // format database needs a handful, and each level costs stack on a scan
    // thread.
    static constexpr int kMaxDepth = 32;

    ShaderEvaluator() = default;
    virtual ~ShaderEvaluator() = default;
    ShaderEvaluator(const ShaderEvaluator&) = delete;
    ShaderEvaluator& operator=(const ShaderEvaluator&) = delete;

    // The bytes a data read may touch: `size` bytes from `data`; offsets in a
    // script count from `matchPosition` inside them. A read that would touch
    // a byte outside gives an error value (code 1030).
    void SetData(const uint8_t* data, size_t size, size_t matchPosition);
    // The script to evaluate next: at most `length` bytes, ended earlier by a
    // zero byte. The caller keeps the text alive during the evaluation.
    // Clears the record of errors.
    void SetScript(const char* text, size_t length);
    void SetScript(const char* text);

    // One whole evaluation in the calling order of the language: the script,
    // its first token, the expression. The data and mode are set before.
    void Evaluate(const char* script, size_t length, ShaderValue& result);
    void Evaluate(const char* script, ShaderValue& result);

    // Reads the next token; returns its kind.
    int32_t GetToken();
    // The grammar, from the lowest precedence to the highest. Each fills the
    // record it is given, starting with the current token; on return the
    // current token is the first one that does not belong to it.
    void EvalExpression(ShaderValue& result);
    void EvalLogicalAnd(ShaderValue& result);
    void EvalBitOr(ShaderValue& result);
    void EvalBitXor(ShaderValue& result);
    void EvalBitAnd(ShaderValue& result);
    void EvalEquality(ShaderValue& result);
    void EvalRelational(ShaderValue& result);
    void EvalShift(ShaderValue& result);
    void EvalAdditive(ShaderValue& result);
    void EvalMultiplicative(ShaderValue& result);
    void EvalUnary(ShaderValue& result);
    void EvalOperand(ShaderValue& result);
    void EvalLiteral(ShaderValue& result);
    // Moves the script position back by the length of the current token's
    // text, never before the start of the script.
    void PutBackToken();
    // Moves the script position to the next carriage return (or the end).
    void SkipToEndOfLine();
    // Records the error and marks the token code; a processor adds its own
    // way of telling the user. Evaluation goes on afterwards.
    virtual void ReportError(int code);

    // Errors met since the script was set: their number, the first code, and
    // whether a data read fell outside the data. A scan counts an evaluation
    // with a read outside its data as no find.
    int ErrorCount = 0;
    int FirstError = 0;
    bool ReadOutside = false;

    // Evaluation state, in the order of the language's processor.
    int32_t TokenCode = 0;
    int32_t TokenKind = 0;
    char Token[kShaderMaxToken + 1] = {};
    const char* Position = nullptr;
    const uint8_t* DataBase = nullptr;
    size_t DataSize = 0;
    size_t MatchPosition = 0;
    uint8_t TypePosition = 1;
    int32_t Mode = kShaderModeSize;

private:
    char Peek() const { return Position < ScriptEnd ? *Position : '\0'; }
    bool AtDelimiter(char c) const;
    void TakeTokenChars(bool (*stop)(char));
    void ReadStringLiteral();
    void SkipBraces();
    void MakeError(ShaderValue& value, int code);
    bool CheckRead(int32_t offset, size_t width, const uint8_t** where);
    void EvalConditional(ShaderValue& result);
    void EvalDataRead(ShaderValue& result);
    void ReadNumber(ShaderValue& result, char type, bool offsetBad, int32_t offset);
    void ReadString(ShaderValue& result, bool offsetBad, int32_t offset);
    void ReadBitField(ShaderValue& result, bool offsetBad, int32_t offset);

    const char* ScriptStart = nullptr;
    const char* ScriptEnd = nullptr;
    bool TokenTooLong = false;
    int Depth = 0;
};
