/*
 * Looks up numbered user texts in the current language file and converts texts between their
 * stored and shown forms. g reads the language name from the settings and returns the default for
 * the developer modes and for refused names. Otherwise it reads the number's value through the
 * shared LanguageIni under LanguageIniLock; on a miss it writes a marked default back through its
 * own TIni, and on a hit the value passes through LangDecodeBreaks. LangFill fills numbered
 * places, and LangEncodeForFile produces the form that LangDecodeBreaks reads back.
 */
#include "core/tavro/text/lang.h"

#include <mutex>

#include "core/tavro/errors/report.h"
#include "core/tavro/files/tini.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/system/globals.h"

using TAVRO::System::Strings::TStr;

namespace {

// This is also the read default, so a key whose stored value is "?" is treated as missing and
// rewritten.
constexpr const char* kMissing = "?";
constexpr const char* kUpdatedPrefix = "{UPDATED} ";

}  // namespace

std::mutex& LanguageIniLock() {
    // A function-local static is built on first use, and that construction is thread-safe in C++11
    // and later.
    static std::mutex lock;
    return lock;
}

bool IsSafeLanguageName(std::string_view name) {
    if (name.empty()) return false;
    // Separators and the drive colon would let the name leave the languages folder. ".." is
    // refused anywhere in the name, so "a..b" is refused too.
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    return name.find("..") == std::string_view::npos;
}

std::string g(int Code, std::string_view Default) {
    std::string fallback(Default);
    // An absent setting reads as "DISABLED".
    const std::string name = Settings::ReadString(Settings::Keys::UILanguage, "DISABLED");
    if (name == "DISABLED") {
        CallGlobalErrorHandler("void g(int Code) => LanguageStatus=DISABLED (developer mode)", 0);
        return fallback;
    }
    if (name == "UPDATE") {
        CallGlobalErrorHandler("void g(int Code) => LanguageStatus=UPDATE (developer mode)", 0);
        return fallback;
    }
    if (!IsSafeLanguageName(name)) {
        const std::string text = "void g(int Code) => Language name refused: \"" + name + "\"";
        CallGlobalErrorHandler(text.c_str(), 0);
        return fallback;
    }

    // The key is the decimal number, so Code 48 reads key "48".
    const std::string key = std::to_string(Code);
    const std::string path = LanguagesFolder + name + ".txt";
    std::string stored;
    {
        // Only the shared object is guarded: the reports below may wait for
        // the main thread, which may itself be waiting here.
        std::lock_guard<std::mutex> guard(LanguageIniLock());
        LanguageIni.SetFileName(TStr(path));
        stored = LanguageIni.ReadStr(TStr("Strings"), TStr(key), TStr(kMissing)).ToStdString();
    }
    if (stored == kMissing) {
        const std::string report =
            "Writing language string \"" + std::string(kUpdatedPrefix) + fallback + "\"";
        CallGlobalErrorHandler(report.c_str(), 0);
        // The write goes through a separate TIni outside the lock, so the shared object is not
        // touched here.
        TIni ini{TStr(path)};
        ini.WriteStr(TStr("Strings"), TStr(key),
                     TStr(LangEncodeForFile(kUpdatedPrefix + fallback)));
        return fallback;
    }
    // The stored value "Line_one^two" is shown as "Line one" CR LF "two".
    return LangDecodeBreaks(stored);
}

std::string LangFill(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const size_t n = next >= '1' && next <= '9' ? size_t(next - '0') : 0;
        // LangFill("%2 of %1", {"3", "10"}) gives "10 of 3". With two values, "%5" and "%0" are
        // copied as written.
        if (text[i] == '%' && n != 0 && n <= values.size()) {
            out += values.begin()[n - 1];
            // Skipping the digit means the inserted value is never scanned for places.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string LangDecodeBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '^')
            out += "\r\n";
        else if (c == '_')
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string LangEncodeBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a full CR LF pair is encoded; a lone CR or LF is copied.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '^';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string LangEncodeForFile(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "a\r\n\nb" becomes "a^^b": one '^' for the pair and one for the lone LF.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '^';
            ++i;
        } else if (c == '\r' || c == '\n') {
            out += '^';
        } else {
            out += c;
        }
    }
    // The profile functions strip blanks at the ends of a value.
    for (size_t i = 0; i < out.size() && out[i] == ' '; ++i) out[i] = '_';
    for (size_t i = out.size(); i > 0 && out[i - 1] == ' '; --i) out[i - 1] = '_';
    return out;
}
