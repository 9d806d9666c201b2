// A small reader of rich text. Every step consumes input, so damaged or
// hostile documents end with the data; nesting is tracked with a counter and
// a bounded stack of group states, and what a document asks of the view (runs,
// sizes, colours) is held within the bounds in the header.
#include "app/preview/rtf_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/win32/text.h"

namespace {

// Deeper groups than this are read, but their state is that of this depth.
constexpr size_t kMaxTrackedDepth = 256;

// Destinations whose contents are no text of the document.
bool IsSkippedDestination(std::string_view word) {
    static constexpr std::string_view kSkipped[] = {
        "fonttbl",   "stylesheet",   "info",
        "pict",      "object",       "header",
        "footer",    "headerl",      "headerr",
        "headerf",   "footerl",      "footerr",
        "footerf",   "listtable",    "listoverridetable",
        "revtbl",    "rsidtbl",      "generator",
        "xmlnstbl",  "themedata",    "colorschememapping",
        "datastore", "latentstyles", "filetbl",
        "fldinst"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// Control words that stand for one character.
uint32_t SymbolOf(std::string_view word) {
    struct Symbol {
        std::string_view word;
        uint32_t cp;
    };
    static constexpr Symbol kSymbols[] = {
        {"tab", '\t'},         {"cell", '\t'},        {"nestcell", '\t'},  {"emdash", 0x2014},
        {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005}};
    for (const Symbol& s : kSymbols)
        if (word == s.word) return s.cp;
    return 0;
}

// Control words that end a line: paragraphs, line breaks, table rows, pages.
bool IsLineEnd(std::string_view word) {
    return word == "par" || word == "line" || word == "row" || word == "nestrow" ||
           word == "sect" || word == "page";
}

// The row 0x80-0x9F of Windows-1252, the page of documents that name none
// (\ansi): it holds the quotes and dashes that documents use most. Above it
// the page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252Row8 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A byte of the document's code page (\ansicpgN): 1251 for Cyrillic
// documents, else Windows-1252.
uint32_t FromCodePage(unsigned char byte, long codePage) {
    if (byte < 0x80) return byte;
    if (codePage == 1251) {
        const char in = static_cast<char>(byte);
        WCHAR out = 0;
        return MultiByteToWideChar(1251, 0, &in, 1, &out, 1) == 1 ? out : 0xFFFD;
    }
    return byte < 0xA0 ? kCp1252Row8[byte - 0x80] : byte;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What a group holds; an inner group starts with its outer group's state.
struct GroupState {
    bool skip = false;         // its text is not shown
    bool colourTable = false;  // its text is the colour table
    int unicodeSkip = 1;       // characters after \uN that stand in for it
    TTextStyle style;
};

struct Reader {
    std::string_view in;
    size_t pos = 0;
    std::vector<TTextRun> runs;
    std::vector<GroupState> groups{GroupState{}};
    size_t depth = 0;
    int pendingSkip = 0;
    long codePage = 1252;
    std::vector<TColor> colours;
    // The colour table entry being read: its components, and whether it has any.
    int red = 0, green = 0, blue = 0;
    bool colourGiven = false;

    GroupState& State() { return groups.back(); }

    void Text(uint32_t cp) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (State().skip || cp == 0) return;
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone half of a surrogate pair
        const TTextStyle& style = State().style;
        if (runs.empty() || (runs.back().Style != style && runs.size() < kRtfMaxRuns))
            runs.push_back({std::string(), style});
        win32::AppendUtf8(runs.back().Text, cp);
    }

    void LineEnd() {
        Text('\r');
        Text('\n');
    }

    void Open() {
        ++depth;
        if (groups.size() < kMaxTrackedDepth) groups.push_back(groups.back());
    }

    void Close() {
        if (depth == 0) return;
        if (groups.size() == depth + 1) groups.pop_back();
        --depth;
    }

    // A ';' in the colour table ends an entry; one without components is
    // the automatic colour, the view's own.
    void EndColour() {
        if (colours.size() < kRtfMaxColours)
            colours.push_back(colourGiven ? RGBColor(red, green, blue) : clDefault);
        red = green = blue = 0;
        colourGiven = false;
    }

    static int Component(bool hasParam, long param) {
        return hasParam ? static_cast<int>(std::clamp(param, 0L, 255L)) : 0;
    }

    // A character property is on without a parameter and off with 0.
    static bool Switch(bool hasParam, long param) { return !hasParam || param != 0; }

    void CharacterWord(std::string_view word, bool hasParam, long param) {
        TTextStyle& style = State().style;
        if (word == "b") {
            style.Bold = Switch(hasParam, param);
        } else if (word == "i") {
            style.Italic = Switch(hasParam, param);
        } else if (word == "ulnone") {
            style.Underline = false;
        } else if (word.substr(0, 2) == "ul" && word != "ulc") {  // every kind of underline
            style.Underline = Switch(hasParam, param);
        } else if (word == "plain") {
            style = TTextStyle{};
        } else if (word == "fs") {  // in half points
            style.Size = hasParam ? std::clamp(static_cast<int>((param + 1) / 2), kRtfMinPoints,
                                               kRtfMaxPoints)
                                  : 0;
        } else if (word == "cf") {
            const bool known =
                hasParam && param >= 0 && static_cast<size_t>(param) < colours.size();
            style.Color = known ? colours[static_cast<size_t>(param)] : clDefault;
        }
    }

    void ControlWord(std::string_view word, bool hasParam, long param) {
        if (State().colourTable) {
            if (word == "red") red = Component(hasParam, param);
            if (word == "green") green = Component(hasParam, param);
            if (word == "blue") blue = Component(hasParam, param);
            colourGiven = colourGiven || word == "red" || word == "green" || word == "blue";
            return;
        }
        if (IsLineEnd(word)) {
            LineEnd();
        } else if (const uint32_t symbol = SymbolOf(word)) {
            Text(symbol);
        } else if (word == "uc" && hasParam) {
            State().unicodeSkip = static_cast<int>(std::clamp(param, 0L, 8L));
        } else if (word == "u" && hasParam) {
            Text(static_cast<uint32_t>(param < 0 ? param + 65536 : param) & 0x1FFFFF);
            pendingSkip = State().unicodeSkip;
        } else if (word == "ansicpg" && hasParam) {
            codePage = param;
        } else if (word == "bin" && hasParam && param > 0) {
            // Binary data follow the word: never read as text or control.
            pos += std::min(static_cast<size_t>(param), in.size() - pos);
        } else if (word == "colortbl") {
            State().skip = true;
            State().colourTable = true;
        } else if (IsSkippedDestination(word)) {
            State().skip = true;
        } else {
            CharacterWord(word, hasParam, param);
        }
    }

    void Word() {
        const size_t start = pos;
        while (pos < in.size() && pos - start < 32 &&
               std::isalpha(static_cast<unsigned char>(in[pos])))
            ++pos;
        const std::string_view word = in.substr(start, pos - start);
        bool negative = false, hasParam = false;
        long param = 0;
        if (pos < in.size() && in[pos] == '-') {
            negative = true;
            ++pos;
        }
        for (int digits = 0; pos < in.size() && std::isdigit(static_cast<unsigned char>(in[pos]));
             ++pos) {
            if (digits++ < 9) param = param * 10 + (in[pos] - '0');
            hasParam = true;
        }
        if (negative) param = -param;
        if (pos < in.size() && in[pos] == ' ') ++pos;
        ControlWord(word, hasParam, param);
    }

    void Control() {
        ++pos;  // the backslash
        if (pos >= in.size()) return;
        const char c = in[pos];
        if (c == '\\' || c == '{' || c == '}') {
            Text(static_cast<unsigned char>(c));
            ++pos;
        } else if (c == '*') {  // an optional destination this reader does not know
            State().skip = true;
            ++pos;
        } else if (c == '\'') {
            const int hi = pos + 1 < in.size() ? HexValue(in[pos + 1]) : -1;
            const int lo = pos + 2 < in.size() ? HexValue(in[pos + 2]) : -1;
            pos += (hi >= 0 && lo >= 0) ? 3 : 1;
            if (hi >= 0 && lo >= 0)
                Text(FromCodePage(static_cast<unsigned char>(hi * 16 + lo), codePage));
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            Word();
        } else {
            if (c == '~') Text(0xA0);
            ++pos;  // other control symbols (\-, \_, line breaks) show nothing
        }
    }

    void Run() {
        while (pos < in.size()) {
            const char c = in[pos];
            if (c == '{') {
                Open();
                ++pos;
            } else if (c == '}') {
                Close();
                ++pos;
            } else if (c == '\\') {
                Control();
            } else {
                if (c == ';' && State().colourTable)
                    EndColour();
                else if (c != '\r' && c != '\n' && c != '\0')
                    Text(FromCodePage(static_cast<unsigned char>(c), codePage));
                ++pos;
            }
        }
    }
};

}  // namespace

bool LooksLikeRtf(std::string_view data) { return data.substr(0, 5) == "{\\rtf"; }

std::optional<std::vector<TTextRun>> ReadRtf(std::string_view rtf) {
    if (!LooksLikeRtf(rtf)) return std::nullopt;
    Reader reader;
    reader.in = rtf;
    reader.Run();
    return std::move(reader.runs);
}
