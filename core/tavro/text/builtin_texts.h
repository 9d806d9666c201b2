// The built-in default of every numbered user text of trovex: the default
// that each call site of `g` passes with its number. The shipped
// "Languages/English.txt" holds exactly these texts (section "Strings").
#pragma once

#include <span>
#include <string>

struct BuiltInText {
    int Code;
    const char* Default;
};

// Sorted by number, each number once.
std::span<const BuiltInText> BuiltInTexts();
// The built-in default of a number, or nullptr when it has none.
const char* FindBuiltInText(int code);
// Section "Strings" of a language file holding every built-in text, each
// value in its stored form (LangEncodeForFile), lines ended by LF.
std::string BuiltInLanguageFileText();
