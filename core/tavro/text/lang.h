// User texts by number in the current interface language.
//
// A language file is an ini file "<LanguagesFolder><name>.txt"; section
// "Strings" holds one key per text number. Stored values write a line break
// as '^' and may write a blank as '_' (which keeps blanks at the ends of a
// value that the profile functions would strip).
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "core/tavro/strings/tstr.h"

// The text number `Code` of the language that `UI.Language.CurrentLanguage`
// names, else `Default`. The names "DISABLED" (also when the setting is
// absent) and "UPDATE" are developer modes: every lookup reports the mode to
// the error handler and returns `Default`. A number missing from the file is
// reported, written back as "{UPDATED} " + Default and returned as Default.
// Safe to call from several threads at once.
std::string g(int Code, std::string_view Default);

template <TAVRO::System::Strings::AnsiStringLike A>
A g(int Code, const A& Default) {
    const char* p = Default.c_str();
    return A(g(Code, std::string_view(p ? p : "")).c_str());
}

// A text with numbered places %1 to %9, each replaced by its value: a
// translation puts the numbers where its language wants them. A place
// without a value stays as written, and a value is never read for places.
std::string LangFill(std::string_view text, std::initializer_list<std::string_view> values);

// Stored form to display form: every '^' becomes CR LF, then every '_' a blank.
std::string LangDecodeBreaks(std::string_view text);
// Display form to stored form: every CR LF pair becomes '^'; a lone CR or LF
// and blanks stay.
std::string LangEncodeBreaks(std::string_view text);
// The form in which a text is written into a language file so that it stays
// one key per line and reads back as written: every line break (CR LF, a lone
// CR or LF) becomes '^', and blanks at either end become '_'.
std::string LangEncodeForFile(std::string_view text);

template <TAVRO::System::Strings::AnsiStringLike A>
A LangDecodeBreaks(const A& text) {
    const char* p = text.c_str();
    return A(LangDecodeBreaks(std::string_view(p ? p : "")).c_str());
}
template <TAVRO::System::Strings::AnsiStringLike A>
A LangEncodeBreaks(const A& text) {
    const char* p = text.c_str();
    return A(LangEncodeBreaks(std::string_view(p ? p : "")).c_str());
}

// A language name names a file that is written; it must stay a plain file
// name inside the languages folder (no separator, no "..", not empty).
bool IsSafeLanguageName(std::string_view name);

// The shared LanguageIni has its file name replaced on every lookup; `g` holds
// this lock while it names and reads it, and so must any other user of it.
std::mutex& LanguageIniLock();
