// Tokens of the D-Shader language. The tokenizer never reads past the end of
// the script: the end is a zero byte or the length the caller gave.
#include <cstring>

#include "scan/dshader/shader_evaluator.h"

namespace {

constexpr const char kDelimiters[] = "=,+[]()$&>-!<*#~|/^?:{}%";

bool IsDelimiter(char c) { return c != '\0' && std::strchr(kDelimiters, c) != nullptr; }

bool EndsNumberOrName(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || IsDelimiter(c);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void ShaderEvaluator::SetScript(const char* text, size_t length) {
    if (text == nullptr) {
        text = "";
        length = 0;
    }
    ScriptStart = text;
    ScriptEnd = text + length;
    Position = text;
    Depth = 0;
    ErrorCount = 0;
    FirstError = 0;
    ReadOutside = false;
}

void ShaderEvaluator::SetScript(const char* text) {
    if (text == nullptr) text = "";
    SetScript(text, std::strlen(text));
}

void ShaderEvaluator::SetData(const uint8_t* data, size_t size, size_t matchPosition) {
    DataBase = data;
    DataSize = data ? size : 0;
    MatchPosition = matchPosition;
}

// Appends characters to the token text until `stop` says so; the text keeps
// its first 79 characters and a longer token is reported once.
void ShaderEvaluator::TakeTokenChars(bool (*stop)(char)) {
    size_t n = 0;
    for (char c = Peek(); !stop(c); c = Peek()) {
        if (n < static_cast<size_t>(kShaderMaxToken)) {
            Token[n++] = c;
        } else {
            TokenTooLong = true;
        }
        ++Position;
    }
    Token[n] = '\0';
}

// Reads the characters after an opening double quote up to the closing one.
// There are no escapes; a carriage return ends the literal with an error.
void ShaderEvaluator::ReadStringLiteral() {
    size_t n = 0;
    for (;;) {
        char c = Peek();
        if (c == '\0') break;  // a literal left open ends with the script
        ++Position;
        if (c == '"') break;
        if (c == '\r') {
            Token[n] = '\0';
            ReportError(kShaderErrLineInString);
            break;
        }
        if (n < static_cast<size_t>(kShaderMaxToken)) {
            Token[n++] = c;
        } else {
            TokenTooLong = true;
        }
    }
    Token[n] = '\0';
}

int32_t ShaderEvaluator::GetToken() {
    const bool typePosition = TypePosition == 0;
    TokenCode = kTokenOther;
    TokenKind = kKindNothing;
    TypePosition = 1;
    TokenTooLong = false;
    Token[0] = '\0';

    while (Peek() == ' ' || Peek() == '\t') ++Position;

    char c = Peek();
    if (c == ';') {
        SkipToEndOfLine();
        c = Peek();
    }
    if (c == '\0') {
        TokenCode = kTokenEnd;
        TokenKind = kKindDelimiter;
        return TokenKind;
    }
    if (c == '\r') {
        TokenCode = kTokenLineEnd;
        TokenKind = kKindDelimiter;
        std::strcpy(Token, "\r\n");
        ++Position;
        if (Peek() != '\0') ++Position;  // the line feed, whatever it is
        return TokenKind;
    }
    if (IsDelimiter(c)) {
        Token[0] = c;
        Token[1] = '\0';
        ++Position;
        TokenKind = kKindDelimiter;
        return TokenKind;
    }
    if (c == '"') {
        ++Position;
        ReadStringLiteral();
        TokenKind = kKindString;
    } else if (c >= '0' && c <= '9') {
        TakeTokenChars(EndsNumberOrName);
        TokenKind = kKindNumber;
    } else if (IsLetter(c)) {
        TakeTokenChars(EndsNumberOrName);
        TokenKind = typePosition ? kKindTypeName : kKindName;
    } else {
        return TokenKind;  // not recognised: the position stays
    }
    if (TokenTooLong) ReportError(kShaderErrTokenTooLong);
    return TokenKind;
}

void ShaderEvaluator::PutBackToken() {
    size_t length = std::strlen(Token);
    size_t available = static_cast<size_t>(Position - ScriptStart);
    Position -= length < available ? length : available;
}

void ShaderEvaluator::SkipToEndOfLine() {
    while (Peek() != '\0' && Peek() != '\r') ++Position;
}

// Skips to the '}' that closes the brace just read, counting '{' and '}'
// wherever they stand (also inside string literals).
void ShaderEvaluator::SkipBraces() {
    size_t depth = 1;
    for (char c = Peek(); c != '\0'; c = Peek()) {
        ++Position;
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return;
        }
    }
}

bool ShaderEvaluator::AtDelimiter(char c) const {
    return TokenKind == kKindDelimiter && Token[0] == c && Token[1] == '\0';
}
