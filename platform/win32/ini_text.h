// The parsed lines of an ini file, as the profile functions read and edit them.
#pragma once

#include <string>
#include <vector>

namespace win32::detail {

struct IniText {
    std::vector<std::string> lines;  // without line ends
    std::string lineEnd = "\r\n";    // the file's own style; CR LF for a new file
    std::string bom;                 // a UTF-8 byte-order mark, kept on writing
    bool endsWithLineEnd = true;
};

bool LoadIni(const std::string& path, IniText* text);  // false when the file cannot be read
// The lines of a file's bytes, as LoadIni splits them.
void ParseIniText(std::string data, IniText* text);
std::string SaveIniText(const IniText& text);

// Index of the section's header line, or -1. Names compare without regard to case.
int FindSection(const IniText& text, const std::string& section);
// The line range of a section's body [first, end).
void SectionBody(const IniText& text, int header, int* first, int* end);
// A line's section name when it is a header.
bool SectionName(const std::string& line, std::string* name);
// A line's key and cleaned value when it holds a key.
bool KeyValue(const std::string& line, std::string* key, std::string* value);
bool EqualNoCase(const std::string& a, const std::string& b);
// A section's name as FindSection compares it: blanks at both ends and a CR
// at the end go.
std::string TrimName(const std::string& text);

}  // namespace win32::detail
