// A small reader of rich text that keeps only the characters. Every step
// consumes input, so damaged or hostile documents end with the data; nesting
// is tracked with a counter and a bounded stack of skip marks.
#include "app/preview/rtf_text.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/win32/text.h"

namespace {

// Deeper groups than this are read, but their skip state is that of this depth.
constexpr size_t kMaxTrackedDepth = 256;

// Destinations whose contents are no text of the document.
bool IsSkippedDestination(std::string_view word) {
    static constexpr std::string_view kSkipped[] = {"fonttbl",    "colortbl",
                                                    "stylesheet", "info",
                                                    "pict",       "object",
                                                    "header",     "footer",
                                                    "headerl",    "headerr",
                                                    "headerf",    "footerl",
                                                    "footerr",    "footerf",
                                                    "listtable",  "listoverridetable",
                                                    "revtbl",     "rsidtbl",
                                                    "generator",  "xmlnstbl",
                                                    "themedata",  "colorschememapping",
                                                    "datastore",  "latentstyles",
                                                    "filetbl",    "fldinst"};
    for (std::string_view s : kSkipped)
        if (word == s) return true;
    return false;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0) return;
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone half of a surrogate pair
    win32::AppendUtf8(out, cp);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Reader {
    std::string_view in;
    size_t pos = 0;
    std::string out;
    std::vector<bool> skip{false};  // per tracked group: its text is not shown
    size_t depth = 0;
    int unicodeSkip = 1;  // characters after \uN that stand in for it
    int pendingSkip = 0;

    bool Skipping() const { return skip.back(); }

    void Text(uint32_t cp) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!Skipping()) AppendUtf8(out, cp);
    }

    void Open() {
        ++depth;
        if (skip.size() < kMaxTrackedDepth) skip.push_back(skip.back());
    }

    void Close() {
        if (depth == 0) return;
        if (skip.size() == depth + 1) skip.pop_back();
        --depth;
    }

    void ControlWord(std::string_view word, bool hasParam, long param) {
        if (word == "par" || word == "line" || word == "row") {
            Text('\r');
            Text('\n');
        } else if (word == "tab" || word == "cell") {
            Text('\t');
        } else if (word == "uc" && hasParam) {
            unicodeSkip = param < 0 ? 0 : (param > 8 ? 8 : static_cast<int>(param));
        } else if (word == "u" && hasParam) {
            Text(static_cast<uint32_t>(param < 0 ? param + 65536 : param) & 0x1FFFFF);
            pendingSkip = unicodeSkip;
        } else if (IsSkippedDestination(word)) {
            skip.back() = true;
        }
    }

    void Control() {
        ++pos;  // the backslash
        if (pos >= in.size()) return;
        const char c = in[pos];
        if (c == '\\' || c == '{' || c == '}') {
            Text(static_cast<unsigned char>(c));
            ++pos;
        } else if (c == '*') {  // an optional destination this reader does not know
            skip.back() = true;
            ++pos;
        } else if (c == '\'') {
            const int hi = pos + 1 < in.size() ? HexValue(in[pos + 1]) : -1;
            const int lo = pos + 2 < in.size() ? HexValue(in[pos + 2]) : -1;
            pos += (hi >= 0 && lo >= 0) ? 3 : 1;
            // The document's code page is left aside: its upper half is read as Latin-1.
            if (hi >= 0 && lo >= 0) Text(static_cast<uint32_t>(hi * 16 + lo));
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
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
            for (int digits = 0;
                 pos < in.size() && std::isdigit(static_cast<unsigned char>(in[pos])); ++pos) {
                if (digits++ < 9) param = param * 10 + (in[pos] - '0');
                hasParam = true;
            }
            if (negative) param = -param;
            if (pos < in.size() && in[pos] == ' ') ++pos;
            ControlWord(word, hasParam, param);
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
                if (c != '\r' && c != '\n' && c != '\0') Text(static_cast<unsigned char>(c));
                ++pos;
            }
        }
    }
};

}  // namespace

bool LooksLikeRtf(std::string_view data) { return data.substr(0, 5) == "{\\rtf"; }

std::optional<std::string> RtfToPlainText(std::string_view rtf) {
    if (!LooksLikeRtf(rtf)) return std::nullopt;
    Reader reader;
    reader.in = rtf;
    reader.Run();
    return std::move(reader.out);
}
