/*
 * Reads a text list of formats. Each line is trimmed, and blank or '#' lines are skipped. A
 * "[format]" line starts a new entry, and every other line must be "key = value", which SetField
 * puts into the current entry. Finish checks an entry when the next one starts and at the end. The
 * output is replaced only when the whole list parses; otherwise the error names a line.
 * CheckScript checks a D-Shader script's length, then runs the evaluator in syntax mode and checks
 * for errors and the kind of the result.
 */
#include "scan/formatdb/tool/format_list.h"

#include <cctype>
#include <charconv>

#include "scan/dshader/shader_evaluator.h"
#include "scan/formatdb/format_record.h"

namespace {

std::string Trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(begin, end - begin);
}

// The whole text must be the number: trailing characters, an empty text and values outside 32 bits
// are all rejected.
bool ParseInt(const std::string& text, int32_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && !text.empty();
}

// The editor's form: "0x" and whole pairs of upper- or lower-case digits.
bool IsHexText(const std::string& text) {
    // A length of at least 4 demands one pair, and an even length demands whole pairs, so "0x4D5"
    // is rejected.
    if (text.size() < 4 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
        text.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 2; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool SetField(FormatEntry& e, const std::string& key, const std::string& value, std::string& why) {
    std::string* text = nullptr;
    int32_t* number = nullptr;
    bool hex = false;
    if (key == "name")
        text = &e.Name;
    else if (key == "extension")
        text = &e.Extension;
    else if (key == "group")
        text = &e.Group;
    else if (key == "signature")
        text = &e.Signature, hex = true;
    else if (key == "footer")
        text = &e.Footer, hex = true;
    else if (key == "size script")
        text = &e.SizeScript;
    else if (key == "check-ups")
        text = &e.CheckUps;
    else if (key == "offset")
        number = &e.Offset;
    else if (key == "max size")
        number = &e.MaxSize;
    else {
        why = "unknown key '" + key + "'";
        return false;
    }
    // The why text is empty on entry, because every earlier fault ends the parse, so why.empty()
    // is the result.
    if (number) {
        if (!ParseInt(value, *number)) why = "'" + value + "' is no 32-bit integer";
        return why.empty();
    }
    // An empty value is accepted and clears the field; Finish still rejects an empty signature,
    // while an empty footer may stay.
    if (hex && !value.empty() && !IsHexText(value)) {
        why = "'" + value + "' is not \"0x\" followed by pairs of hexadecimal digits";
        return false;
    }
    *text = value;
    return true;
}

// Only the name and the signature are required; every other field may stay empty.
bool Finish(const FormatEntry& e, std::string& why) {
    if (e.Name.empty())
        why = "the format has no name";
    else if (e.Signature.empty())
        why = "the format has no signature";
    return why.empty();
}

}  // namespace

bool ParseFormatList(std::istream& in, std::vector<FormatEntry>& out, std::string& error) {
    std::vector<FormatEntry> entries;
    std::vector<std::string> seen;
    std::string raw, why;
    int lineNo = 0;
    // The lambda writes the error and returns false, so return fail(...) ends the parse with out
    // untouched.
    auto fail = [&](int at) {
        error = "line " + std::to_string(at) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line == "[format]") {
            // A fault in a finished entry is reported at that entry's "[format]" line, not at the
            // current line.
            if (!entries.empty() && !Finish(entries.back(), why)) return fail(entries.back().Line);
            entries.emplace_back();
            entries.back().Line = lineNo;
            // Repeated keys are checked within one entry only.
            seen.clear();
            continue;
        }
        const size_t eq = line.find('=');
        if (entries.empty() || eq == std::string::npos) {
            why = entries.empty() ? "text before the first [format]" : "no '=' in the line";
            return fail(lineNo);
        }
        // Keys are trimmed, so "name=x" and "name = x" use the same key and count as a repeat.
        const std::string key = Trim(line.substr(0, eq));
        for (const std::string& k : seen) {
            if (k == key) {
                why = "key '" + key + "' repeated";
                return fail(lineNo);
            }
        }
        seen.push_back(key);
        if (!SetField(entries.back(), key, Trim(line.substr(eq + 1)), why)) return fail(lineNo);
    }
    if (!entries.empty() && !Finish(entries.back(), why)) return fail(entries.back().Line);
    // The caller's vector is replaced only here, after every entry has passed.
    out = std::move(entries);
    return true;
}

bool CheckScript(const std::string& script, uint8_t kind, std::string& error) {
    // An empty script passes without being evaluated.
    if (script.empty()) return true;
    // The multithreaded finder copies a script with its NUL into a field of
    // fixed size and passes over a format whose script does not fit.
    if (script.size() + 1 > kFormatFieldRoom) {
        // A script of 1023 characters fits with its NUL, but one of 1024 fails.
        error = "script of " + std::to_string(script.size()) + " characters is longer than " +
                std::to_string(kFormatFieldRoom - 1);
        return false;
    }
    ShaderEvaluator ev;
    // The evaluator runs in syntax mode with no data set.
    ev.Mode = kShaderModeSyntax;
    ev.SetData(nullptr, 0, 0);
    ShaderValue v = MakeShaderValue();
    ev.Evaluate(script.c_str(), v);
    // Only the first error's code is reported, and the result kind is compared only when no error
    // occurred.
    if (ev.ErrorCount != 0) {
        error = "script '" + script + "' reports error " + std::to_string(ev.FirstError);
    } else if (v.Kind != kind) {
        error = "script '" + script + "' gives a value of kind " + std::to_string(v.Kind) +
                ", not " + std::to_string(kind);
    }
    // The result is error.empty(), so the caller must pass an empty string.
    return error.empty();
}
