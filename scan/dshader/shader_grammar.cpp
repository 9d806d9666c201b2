// The operator levels of the D-Shader grammar. Each two-operand level
// evaluates its left operand through the next level and combines every right
// operand into the left record, so fields an operator does not set (the width
// of a comparison's left side, for one) carry on. Arithmetic wraps in 32 bits
// and is done on unsigned values, so no overflow is undefined.
#include <cstring>

#include "scan/dshader/shader_evaluator.h"

namespace {

// Both conversions keep the 32 bits as they are, so -1 and 0xFFFFFFFF map to each other.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

// The mask of the low bits a width works on; 0 for a record without a width.
uint32_t WidthMask(uint8_t width) {
    // Literals always get width 32 and data reads 8, 16 or 32; strings, errors and fresh records
    // have none.
    switch (width) {
        case kShaderWidth32:
            return 0xFFFFFFFFu;
        case kShaderWidth16:
            return 0xFFFFu;
        case kShaderWidth8:
            return 0xFFu;
        default:
            return 0;
    }
}

// '|', '^' and '&' work on the low bits of both sides by the left width; the
// result is zero-extended.
void CombineBits(ShaderValue& left, const ShaderValue& right, char op) {
    uint32_t mask = WidthMask(left.Width);
    if (mask == 0) return;
    // For width 8, 0x1FF | 0x100 masks to 0xFF | 0x00 and gives 0xFF; the right side is cut by the
    // left width, not its own.
    uint32_t a = U(left.Value) & mask, b = U(right.Value) & mask;
    uint32_t r = op == '|' ? (a | b) : op == '^' ? (a ^ b) : (a & b);
    left.Value = S(r);
}

// Compares two records; returns 0 for a valid result (in *truth), else the
// comparison's sub-code. Two errors are reported as differing kinds, so an
// error never turns into a valid boolean here.
int Compare(const ShaderValue& a, const ShaderValue& b, char op, bool ordered, bool* truth) {
    // Kinds are checked first, so a number and a boolean compare as an error even when both values
    // are 1.
    if (a.Kind != b.Kind || a.Kind == kShaderError) return 16;
    if (a.Kind == kShaderString) {
        if (ordered) return 17;
        bool same = std::strcmp(a.Text, b.Text) == 0;
        *truth = op == '=' ? same : !same;
        return 0;
    }
    if (!ordered) {
        *truth = (op == '=') == (a.Value == b.Value);
        return 0;
    }
    // Ordered numbers leave *truth unset; EvalRelational orders the two values itself.
    return 0;
}

}  // namespace

// Code 0 makes an error without a report, for a fault already reported where it arose, such as a
// bad offset or a too long token.
void ShaderEvaluator::MakeError(ShaderValue& value, int code) {
    if (code != 0) ReportError(code);
    value.Kind = kShaderError;
    value.Value = 0;
}

void ShaderEvaluator::EvalExpression(ShaderValue& result) {
    // Parentheses, conditionals and data reads all come back through here, so this count bounds
    // every kind of nesting; SetScript resets it.
    if (Depth >= kMaxDepth) {
        MakeError(result, kShaderErrTooDeep);
        return;
    }
    ++Depth;
    EvalLogicalAnd(result);
    // '||' arrives as a '|' token whose next character is '|', which ++Position consumes. The
    // right side is always evaluated, whatever the left one is.
    while (AtDelimiter('|') && Peek() == '|') {
        ++Position;
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalLogicalAnd(right);
        result.Kind = kShaderBoolean;
        // The result becomes 1 only from a left of 0 and a right of exactly 1; otherwise the left
        // value is kept, so 0 || 2 gives 0.
        if (result.Value == 0 && right.Value == 1) result.Value = 1;
    }
    --Depth;
}

void ShaderEvaluator::EvalLogicalAnd(ShaderValue& result) {
    EvalBitOr(result);
    while (AtDelimiter('&') && Peek() == '&') {
        ++Position;
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalBitOr(right);
        result.Kind = kShaderBoolean;
        // 1 && 1 gives 1, 1 && 2 gives 0, and a left of 0 stays 0 whatever the right is.
        if (result.Value == 1 && right.Value != 1) result.Value = 0;
    }
}

void ShaderEvaluator::EvalBitOr(ShaderValue& result) {
    EvalBitXor(result);
    // Peek() != '|' leaves '||' to EvalExpression; EvalBitAnd splits '&' from '&&' the same way.
    while (AtDelimiter('|') && Peek() != '|') {
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalBitXor(right);
        CombineBits(result, right, '|');
    }
}

void ShaderEvaluator::EvalBitXor(ShaderValue& result) {
    EvalBitAnd(result);
    while (AtDelimiter('^')) {
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalBitAnd(right);
        CombineBits(result, right, '^');
    }
}

void ShaderEvaluator::EvalBitAnd(ShaderValue& result) {
    EvalEquality(result);
    while (AtDelimiter('&') && Peek() != '&') {
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalEquality(right);
        CombineBits(result, right, '&');
    }
}

void ShaderEvaluator::EvalEquality(ShaderValue& result) {
    EvalRelational(result);
    while (AtDelimiter('=') || AtDelimiter('!')) {
        char op = Token[0];
        if (Peek() != '\0') ++Position;  // the operator's second character, unexamined
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalRelational(right);
        bool truth = false;
        // The error code is 1000 plus the sub-code, which Width also keeps; the loop stops at the
        // first failed comparison.
        if (int sub = Compare(result, right, op, false, &truth)) {
            MakeError(result, 1000 + sub);
            result.Width = static_cast<uint8_t>(sub);
            return;
        }
        result.Kind = kShaderBoolean;
        result.Value = truth ? 1 : 0;
    }
}

void ShaderEvaluator::EvalRelational(ShaderValue& result) {
    EvalShift(result);
    while (AtDelimiter('<') || AtDelimiter('>')) {
        char op = Token[0];
        // A '<' followed by '<' never gets here, because EvalShift has already taken it as a
        // shift.
        bool orEqual = Peek() == '=';
        if (orEqual) ++Position;
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalShift(right);
        bool unused = false;
        if (int sub = Compare(result, right, op, true, &unused)) {
            MakeError(result, 1000 + sub);
            result.Width = static_cast<uint8_t>(sub);
            return;
        }
        int32_t a = result.Value, b = right.Value;
        bool truth = op == '<' ? (orEqual ? a <= b : a < b) : (orEqual ? a >= b : a > b);
        result.Kind = kShaderBoolean;
        result.Value = truth ? 1 : 0;
    }
}

void ShaderEvaluator::EvalShift(ShaderValue& result) {
    EvalAdditive(result);
    while ((AtDelimiter('<') && Peek() == '<') || (AtDelimiter('>') && Peek() == '>')) {
        char op = Token[0];
        ++Position;
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalAdditive(right);
        // Only the low 5 bits of the count are used: 33 shifts by 1 and -1 by 31.
        uint32_t count = U(right.Value) & 31u;
        uint32_t mask = WidthMask(result.Width);
        if (mask == 0) continue;
        if (op == '<') {
            // The value is masked before the shift, not after: width 8 value 0x1FF shifted left 4
            // gives 0xFF0.
            result.Value = S((U(result.Value) & mask) << count);
        } else if (mask == 0xFFFFFFFFu) {
            result.Value = result.Value >> count;  // keeps the sign
        } else {
            // Narrow values shift in zeros: width 8 value -8 masks to 0xF8 and shifted right 1
            // gives 0x7C.
            result.Value = S((U(result.Value) & mask) >> count);
        }
    }
}

void ShaderEvaluator::EvalAdditive(ShaderValue& result) {
    EvalMultiplicative(result);
    while (AtDelimiter('+') || AtDelimiter('-')) {
        char op = Token[0];
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalMultiplicative(right);
        // Numbers wrap: 0x7FFFFFFF + 1 gives INT32_MIN.
        if (result.Kind == kShaderNumber) {
            uint32_t a = U(result.Value), b = U(right.Value);
            result.Value = S(op == '+' ? a + b : a - b);
            continue;
        }
        if (op == '-') {
            MakeError(result, kShaderErrMinusNotNumber);
            return;
        }
        // Any other left kind joins texts. The limit leaves room for the zero: 200 + 51 characters
        // pass and copy up to index 251, while 200 + 52 are refused.
        size_t have = std::strlen(result.Text), add = std::strlen(right.Text);
        if (have + add > static_cast<size_t>(kShaderMaxText)) {
            MakeError(result, kShaderErrStringTooLong);
            return;
        }
        std::memcpy(result.Text + have, right.Text, add + 1);
        result.Kind = kShaderString;
    }
}

void ShaderEvaluator::EvalMultiplicative(ShaderValue& result) {
    EvalUnary(result);
    while (AtDelimiter('*') || AtDelimiter('/') || AtDelimiter('%')) {
        char op = Token[0];
        GetToken();
        ShaderValue right = MakeShaderValue();
        EvalUnary(right);
        int32_t a = result.Value, b = right.Value;
        if (op == '*') {
            result.Value = S(U(a) * U(b));
        } else if (b == 0 || (a == INT32_MIN && b == -1)) {
            MakeError(result, kShaderErrDivision);
        } else {
            // Division and remainder truncate toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
            result.Value = op == '/' ? a / b : a % b;
        }
    }
}

void ShaderEvaluator::EvalUnary(ShaderValue& result) {
    char op = '\0';
    // At most one prefix is taken; its operand is read by EvalOperand, so '--5' fails there while
    // '-(-5)' works.
    if (TokenKind == kKindDelimiter && Token[1] == '\0' && Token[0] != '\0' &&
        std::strchr("!-~+", Token[0]) != nullptr) {
        op = Token[0];
        GetToken();
    }
    EvalOperand(result);
    switch (op) {
        case '!':
            // This is 1 - value: 1 gives 0, 0 gives 1, and 5 gives -4.
            result.Value = S(1u - U(result.Value));
            break;
        case '-':
            result.Value = S(0u - U(result.Value));
            break;
        case '~': {
            uint32_t mask = WidthMask(result.Width);
            // Bits above the width come out set: width 8 value 0x0F gives 0xFFFFFFF0.
            if (mask != 0) result.Value = S(~(U(result.Value) & mask));
            break;
        }
        // A '+' leaves the value as read.
        default:
            break;
    }
}
