// Operands of the D-Shader grammar: conditionals, parentheses, literals and
// the data reads. A data read touches only the bytes given by SetData; one
// that would reach outside them gives an error value (code 1030).
#include <cstring>

#include "scan/dshader/shader_evaluator.h"

namespace {

constexpr const char kSyntaxCheckString[] = "test string from the offset in a file...";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits up to the first other character, as an unsigned 32-bit
// number; a value that needs more than 32 bits gives all bits set.
int32_t ParseHex(const char* digits) {
    uint64_t value = 0;
    for (int d; (d = HexDigit(*digits)) >= 0; ++digits) {
        value = value * 16 + static_cast<uint64_t>(d);
        if (value > 0xFFFFFFFFu) return -1;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Leading decimal digits, wrapping modulo 2 to the power 32.
int32_t ParseDecimal(const char* digits) {
    uint32_t value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits)
        value = value * 10u + static_cast<uint32_t>(*digits - '0');
    return static_cast<int32_t>(value);
}

}  // namespace

void ShaderEvaluator::ReportError(int code) {
    if (ErrorCount++ == 0) FirstError = code;
    if (code == kShaderErrReadOutside) ReadOutside = true;
    TokenCode = kTokenReported;
}

void ShaderEvaluator::Evaluate(const char* script, size_t length, ShaderValue& result) {
    SetScript(script, length);
    GetToken();
    EvalExpression(result);
}

void ShaderEvaluator::Evaluate(const char* script, ShaderValue& result) {
    SetScript(script);
    GetToken();
    EvalExpression(result);
}

void ShaderEvaluator::EvalOperand(ShaderValue& result) {
    if (AtDelimiter('?')) {
        EvalConditional(result);
    } else if (AtDelimiter('(')) {
        GetToken();
        EvalExpression(result);
        GetToken();  // the ')', unexamined
    } else if (AtDelimiter('[')) {
        EvalDataRead(result);
    } else {
        EvalLiteral(result);
    }
}

// '? condition { then } : { else }'. The braces and the ':' are taken where
// they should stand without being examined; a skipped branch is passed over
// by counting braces.
void ShaderEvaluator::EvalConditional(ShaderValue& result) {
    GetToken();
    ShaderValue condition = MakeShaderValue();
    EvalExpression(condition);
    if (condition.Value == 1) {
        GetToken();  // '{'
        EvalExpression(result);
        GetToken();  // '}'
        if (AtDelimiter(':')) {
            GetToken();  // '{'
            SkipBraces();
            GetToken();
        }
        return;
    }
    SkipBraces();
    GetToken();
    if (Token[0] == '\0') return;  // no else part: the record stays as it was
    GetToken();                    // past the ':'
    GetToken();                    // past the '{'
    EvalExpression(result);
    GetToken();  // '}'
}

void ShaderEvaluator::EvalLiteral(ShaderValue& result) {
    if (TokenKind == kKindNumber) {
        if (TokenTooLong) {
            MakeError(result, 0);  // reported by the tokenizer
        } else {
            result.Value = Token[1] == 'x' ? ParseHex(Token + 2) : ParseDecimal(Token);
            result.Kind = kShaderNumber;
            result.Width = kShaderWidth32;
            result.Radix = 10;
        }
        GetToken();
        return;
    }
    if (TokenKind == kKindString) {
        if (TokenTooLong) {
            MakeError(result, 0);
        } else {
            std::strcpy(result.Text, Token);
            result.Kind = kShaderString;
        }
        GetToken();
        return;
    }
    MakeError(result, kShaderErrNoOperand);
}

// Whether `width` bytes at `offset` from the match position lie inside the
// data; *where is set to the first of them.
bool ShaderEvaluator::CheckRead(int32_t offset, size_t width, const uint8_t** where) {
    if (DataBase == nullptr || MatchPosition > DataSize) return false;
    int64_t position = static_cast<int64_t>(MatchPosition) + offset;
    if (position < 0 || static_cast<uint64_t>(position) > DataSize) return false;
    if (width > DataSize - static_cast<size_t>(position)) return false;
    *where = DataBase + position;
    return true;
}

// '[' offset separator type ']': the separator is any one token.
void ShaderEvaluator::EvalDataRead(ShaderValue& result) {
    GetToken();
    ShaderValue offset = MakeShaderValue();
    EvalExpression(offset);
    const bool offsetBad = offset.Kind == kShaderError;
    TypePosition = 0;
    GetToken();
    if (TokenKind == kKindTypeName) {
        char type = Token[0];
        if (type == 'S') {
            ReadString(result, offsetBad, offset.Value);
        } else if (std::strchr("BbIiDd", type) != nullptr) {
            ReadNumber(result, type, offsetBad, offset.Value);
            GetToken();  // ']'
            GetToken();
        } else {
            MakeError(result, kShaderErrUnknownType);
        }
    } else if (TokenKind == kKindNumber) {
        ReadBitField(result, offsetBad, offset.Value);
    } else {
        MakeError(result, kShaderErrBadReadType);
    }
}

void ShaderEvaluator::ReadNumber(ShaderValue& result, char type, bool offsetBad, int32_t offset) {
    size_t bytes = (type == 'B' || type == 'b') ? 1 : (type == 'I' || type == 'i') ? 2 : 4;
    result.Kind = kShaderNumber;
    result.Width = bytes == 1 ? kShaderWidth8 : bytes == 2 ? kShaderWidth16 : kShaderWidth32;
    if (Mode == kShaderModeSyntax) return;
    if (offsetBad) {
        MakeError(result, 0);
        return;
    }
    const uint8_t* p = nullptr;
    if (!CheckRead(offset, bytes, &p)) {
        MakeError(result, kShaderErrReadOutside);
        return;
    }
    uint32_t v = 0;
    for (size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
    if (type == 'b') v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    if (type == 'i') v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    result.Value = static_cast<int32_t>(v);
}

// '[o, S n]' and '[o, S N n]': the bytes up to the first zero, at most n of
// them. The text is gathered straight into the value's own bounded buffer.
void ShaderEvaluator::ReadString(ShaderValue& result, bool offsetBad, int32_t offset) {
    TypePosition = 0;
    GetToken();
    if (TokenKind == kKindTypeName) {
        if (Token[0] != 'N') {
            MakeError(result, kShaderErrStringReadName);
            return;
        }
        GetToken();
    }
    ShaderValue length = MakeShaderValue();
    EvalExpression(length);
    PutBackToken();
    GetToken();
    GetToken();
    if (length.Kind == kShaderError || offsetBad) {
        MakeError(result, 0);
        return;
    }
    if (length.Value < 0 || length.Value > kShaderMaxText) {
        MakeError(result, kShaderErrStringTooLong);
        return;
    }
    if (Mode == kShaderModeSyntax) {
        std::strcpy(result.Text, kSyntaxCheckString);
        result.Kind = kShaderString;
        return;
    }
    size_t n = 0, limit = static_cast<size_t>(length.Value);
    const uint8_t* p = nullptr;
    while (n < limit) {
        if (!CheckRead(offset, n + 1, &p)) {
            MakeError(result, kShaderErrReadOutside);
            return;
        }
        if (p[n] == 0) break;
        result.Text[n] = static_cast<char>(p[n]);
        ++n;
    }
    result.Text[n] = '\0';
    result.Kind = kShaderString;
}

// '[o, first, count]': bits first to first + count - 1 (modulo 32) of the
// 32-bit value at the offset become bits 0 to count - 1 of the result.
void ShaderEvaluator::ReadBitField(ShaderValue& result, bool offsetBad, int32_t offset) {
    ShaderValue first = MakeShaderValue();
    EvalExpression(first);
    GetToken();  // ',' unexamined
    ShaderValue count = MakeShaderValue();
    EvalExpression(count);
    GetToken();  // past the ']'
    if (offsetBad || first.Kind == kShaderError || count.Kind == kShaderError) {
        MakeError(result, 0);
        return;
    }
    if (count.Value < 0 || count.Value > 32) {
        MakeError(result, kShaderErrBitCount);
        return;
    }
    result.Kind = kShaderNumber;
    if (Mode == kShaderModeSyntax) {
        result.Value = 0;
        return;
    }
    const uint8_t* p = nullptr;
    if (!CheckRead(offset, 4, &p)) {
        MakeError(result, kShaderErrReadOutside);
        return;
    }
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    uint32_t out = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(count.Value); ++i) {
        uint32_t bit = (static_cast<uint32_t>(first.Value) + i) & 31u;
        out |= ((v >> bit) & 1u) << i;
    }
    result.Value = static_cast<int32_t>(out);
}
