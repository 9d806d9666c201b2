#include "platform/win32/ini_text.h"

#include <strings.h>

#include <fstream>
#include <sstream>

#include "platform/win32/internal.h"

namespace win32::detail {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start])) ++start;
    while (end > start && (IsBlank(text[end - 1]) || text[end - 1] == '\r')) --end;
    return text.substr(start, end - start);
}

}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string TrimName(const std::string& text) { return Trim(text); }

// A missing or unreadable file returns false with *text already reset to empty.
bool LoadIni(const std::string& path, IniText* text) {
    *text = IniText{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    ParseIniText(buffer.str(), text);
    return true;
}

void ParseIniText(std::string data, IniText* text) {
    *text = IniText{};
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // The line-end style is taken from the first newline alone; text with no newline keeps
        // IniText's default.
        text->bom = data.substr(0, 3);
        data.erase(0, 3);
    }
    size_t firstNewline = data.find('\n');
    // Empty text counts as ending with a line end. "a=1\n" gives the lines ["a=1"] and true, "a=1"
    // gives ["a=1"] and false, and "a\n\n" gives ["a", ""]. A final newline adds no empty line
    // because start then equals the size and the loop ends.
    if (firstNewline != std::string::npos) {
        text->lineEnd = (firstNewline > 0 && data[firstNewline - 1] == '\r') ? "\r\n" : "\n";
    }
    text->endsWithLineEnd = data.empty() || data.back() == '\n';
    size_t start = 0;
    while (start < data.size()) {
        // Each line loses its own '\r', so text with mixed endings is written back in the first
        // line's style.
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text->lines.push_back(line);
        start = end + 1;
    }
}

std::string SaveIniText(const IniText& text) {
    // Writes the line end after every line but the last, and after the last one too only when the
    // text ended with one.
    std::string out = text.bom;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        out += text.lines[i];
        if (i + 1 < text.lines.size() || text.endsWithLineEnd) out += text.lineEnd;
    }
    return out;
}

bool SectionName(const std::string& line, std::string* name) {
    std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed[0] != '[') return false;
    size_t close = trimmed.find(']');
    if (close == std::string::npos) return false;
    *name = Trim(trimmed.substr(1, close - 1));
    return true;
}

bool KeyValue(const std::string& line, std::string* key, std::string* value) {
    // A key that starts with '[' is rejected, so a header line that contains '=' is never read as
    // a pair. Lines without '=' give no pair.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string k = Trim(line.substr(0, eq));
    if (k.empty() || k[0] == '[') return false;
    std::string v = Trim(line.substr(eq + 1));
    // One pair of enclosing quotes goes, as Windows reads them.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    *key = k;
    *value = v;
    // The first header whose name matches wins, so a repeated section's later copies are never
    // found; -1 means no such section.
    return true;
}

int FindSection(const IniText& text, const std::string& section) {
    std::string name;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        if (SectionName(text.lines[i], &name) && EqualNoCase(name, Trim(section)))
            return static_cast<int>(i);
    }
    // The body runs from the line after the header up to the next header or the end of the text;
    // an empty section gives first equal to end.
    return -1;
}

void SectionBody(const IniText& text, int header, int* first, int* end) {
    *first = header + 1;
    int i = *first;
    std::string name;
    while (i < static_cast<int>(text.lines.size()) && !SectionName(text.lines[i], &name)) ++i;
    *end = i;
}

std::vector<std::pair<std::string, std::string>> ReadIniSection(const std::string& path,
                                                                const std::string& section) {
    std::vector<std::pair<std::string, std::string>> pairs;
    IniText text;
    if (!LoadIni(path, &text)) return pairs;
    int header = FindSection(text, section);
    if (header < 0) return pairs;
    int first = 0, end = 0;
    SectionBody(text, header, &first, &end);
    std::string key, value;
    for (int i = first; i < end; ++i) {
        if (KeyValue(text.lines[i], &key, &value)) pairs.emplace_back(key, value);
    }
    return pairs;
}

}  // namespace win32::detail
