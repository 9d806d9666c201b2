// Translation of the forms' own texts (captions, hints, column titles, list
// lines, page captions) from a language file, and the writing of those texts
// into one. A language file is an ini file "<program folder>/Languages/<name>.txt":
// section "Strings" holds the numbered texts (read by `g`); each form has a
// section named by its position among the application's named components,
// keyed by "0x" and the component's name in hexadecimal.
#pragma once

#include <string>

#include "core/tavro/files/tini.h"
#include "platform/vcl/vcl.h"

// The name of the log of missing texts in the program folder.
inline constexpr const char* kLanguageErrorLog = "Language errors.log";
// Its presence in the program folder turns on the developer aids.
inline constexpr const char* kAllowEditSettingsRule = "AllowEditSettings.rule";

// "UI.Language.CurrentLanguage" with the default "English".
AnsiString CurrentLanguageName();
// A class name as the class library hands it over (a length byte, then the
// characters) as a string; nullptr gives the empty string.
AnsiString ShortStringToAnsi(const unsigned char* text);
// "<program folder>/Languages/<name>.txt".
std::string LanguageFileOf(const std::string& name);
// A file of the program folder.
std::string ProgramFile(const char* name);

class TLanguageWatcher {
public:
    TLanguageWatcher() = default;
    TLanguageWatcher(const TLanguageWatcher&) = delete;
    TLanguageWatcher& operator=(const TLanguageWatcher&) = delete;

    // Reads the current language's file into every form; changes nothing when
    // the file does not exist or the name is not a plain file name. The
    // English file may ship with its numbered texts only: before the first
    // pass of the run, while the forms still hold their built-in texts, those
    // are written into it when it has no form section yet.
    void TranslateForms();
    // Writes the texts of every form into the language file of that name.
    // False, with nothing written, for a name that is not a plain file name.
    bool WriteLanguageFile(const AnsiString& language);
    void TranslateComponents(const AnsiString& section, TComponent* owner, bool write);
    // One text of the file: decoded, references followed; a missing text is
    // logged and the default returned.
    AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& name,
                          const AnsiString& className, const AnsiString& defaultText);
    void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& text);
    AnsiString MakeKey(const TComponent* component);

    TIni LanguageFile;
    TComponent* ApplicationObject = nullptr;
    int FormNumber = 0;
    int UnnamedCount = 0;
    AnsiString KeyName;
    AnsiString Key;

private:
    bool formsTranslated_ = false;

    template <class Step>
    void WalkForms(Step&& captionStep, bool write);
    // The stored value after decoding and references; false when missing.
    bool Resolve(const AnsiString& section, const AnsiString& key, int depth, AnsiString& text,
                 AnsiString& missedSection, AnsiString& missedKey);
};

// Appends one entry for a missing text to the log, creating the log with its
// header first when it is absent.
void AppendLanguageError(const AnsiString& name, const AnsiString& className,
                         const AnsiString& usedText, const AnsiString& section,
                         const AnsiString& key);

// Deletes the log, translates every form, and opens the log in the text
// editor when the pass wrote one. True when it did.
bool ApplyLanguageToForms(TLanguageWatcher& watcher);
