/*
 * Translates the texts of every form from the current language's ini-style file, and can also
 * write such a file from the forms' present texts. WalkForms goes through the application's named
 * components and gives each form a section numbered by its place among them. TranslateComponents
 * then hands each supported text to a read or write step under a key built from the component's
 * name in hex plus a suffix. ReadString follows "<section:key>" references and, when a text is
 * missing, logs an entry and keeps the built-in text.
 */
#include "app/dialogs/language_watcher.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"
#include "platform/win32/win32.h"

namespace {

using TAVRO::System::Strings::TStr;

constexpr const char* kMissing = "?";
// A reference may lead to another; a chain longer than this is taken to be a
// loop and the text counts as missing.
constexpr int kMaxReferenceDepth = 16;
constexpr int kMaxReferenceName = 255;
constexpr const char* kFormCaptionKey = "FormCaption";
// The language of the forms' own texts.
constexpr const char* kBuiltInLanguage = "English";
// The About box keeps its built-in texts.
constexpr int kUntranslatedForm = 1;
// Components whose text the program sets at run time.
constexpr intptr_t kRuntimeTextTag = 10;

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A null key asks for the section's key names, so any non-empty result means the section exists; a
// 4-byte buffer is enough to tell that.
bool HasSection(const std::string& path, const char* section) {
    char keys[4];
    return GetPrivateProfileStringA(section, nullptr, "", keys, sizeof keys, path.c_str()) > 0;
}

// Calls visit(suffix, text) for every text of the component that the
// language files carry, by exact class name (a derived class does not match).
void ForEachText(TComponent* c, const std::function<void(const AnsiString&, AnsiString&)>& visit) {
    const AnsiString cls = c->ClassName();
    const bool runtimeText = c->Tag == kRuntimeTextTag;
    if (cls == "TMenuItem") {
        auto* item = static_cast<TMenuItem*>(c);
        // Separators, hidden items and run-time texts are never read or written.
        if (item->Caption != "-" && !runtimeText && item->Visible) visit("", item->Caption);
    } else if (cls == "TToolButton") {
        auto* button = static_cast<TToolButton*>(c);
        if (button->Style != tbsSeparator) {
            visit("", button->Caption);
            // A tool button has two texts: its caption under the bare key and its hint under the
            // key plus "Hint".
            visit("Hint", button->Hint);
        }
    } else if (cls == "TLabel" || cls == "TsLabel") {
        auto* label = static_cast<TControl*>(c);
        if (label->Visible && !runtimeText) visit("", label->Caption);
    } else if (cls == "TsButton" || cls == "TsGroupBox") {
        if (!runtimeText) visit("", static_cast<TControl*>(c)->Caption);
    } else if (cls == "TsCheckBox" || cls == "TsWebLabel" || cls == "TsRadioButton") {
        visit("", static_cast<TControl*>(c)->Caption);
    } else if (cls == "TsListView") {
        if (runtimeText) return;
        auto* view = static_cast<TCustomListView*>(c);
        // Each column gets its own key; for example, the second column is read under the
        // component's key plus "Column1".
        for (int i = 0; i < view->Columns->Count; ++i)
            visit("Column" + IntToStr(i), view->Columns->Items[i]->Caption);
    } else if (cls == "TsComboBox" || cls == "TsListBox") {
        if (runtimeText) return;
        TStrings* lines = cls == "TsComboBox" ? static_cast<TComboBox*>(c)->Items
                                              : static_cast<TListBox*>(c)->Items;
        const char* suffix = cls == "TsComboBox" ? "Item" : "Line";
        for (int i = 0; i < lines->Count; ++i) {
            AnsiString text = lines->Strings[i];
            AnsiString before = text;
            visit(suffix + IntToStr(i), text);
            // Through the list, so that its views hear of the change.
            if (!(text == before)) lines->Strings[i] = text;
        }
    } else if (cls == "TsPageControl") {
        auto* pages = static_cast<TPageControl*>(c);
        for (int i = 0; i < pages->PageCount; ++i)
            visit("Page" + IntToStr(i), pages->Pages[i]->Caption);
    }
}

// Splits "<section:key>"; false for anything else, which is then plain text.
bool ParseReference(const AnsiString& text, AnsiString& section, AnsiString& key) {
    const std::string& s = text.str();
    // For example, "<3:Abc>" gives section "3" and key "Abc", and anything after the '>' is
    // ignored; "<3>" has no colon, so it stays plain text.
    if (s.empty() || s[0] != '<') return false;
    const size_t colon = s.find(':', 1);
    if (colon == std::string::npos) return false;
    const size_t close = s.find('>', colon + 1);
    if (close == std::string::npos) return false;
    // The section starts after the '<' at index 0, so colon - 1 is its length. Each part may be at
    // most 255 characters.
    if (colon - 1 > kMaxReferenceName || close - colon - 1 > kMaxReferenceName) return false;
    section = AnsiString(s.substr(1, colon - 1));
    key = AnsiString(s.substr(colon + 1, close - colon - 1));
    return true;
}

}  // namespace

AnsiString CurrentLanguageName() {
    return AnsiString(Settings::ReadString(Settings::Keys::UILanguage, "English"));
}

AnsiString ShortStringToAnsi(const unsigned char* text) {
    if (text == nullptr) return AnsiString();
    // The first byte is the length, as in a Pascal short string, and the characters follow it; for
    // example, {3,'a','b','c'} gives "abc".
    return AnsiString(std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
}

std::string ProgramFile(const char* name) { return win32::ProgramFolder() + "/" + name; }

std::string LanguageFileOf(const std::string& name) {
    return win32::ProgramFolder() + "/Languages/" + name + ".txt";
}

AnsiString TLanguageWatcher::MakeKey(const TComponent* component) {
    static const char kDigits[] = "0123456789ABCDEF";
    KeyName = component->Name;
    // Each byte of the name becomes two upper-case hex digits after "0x", so a name "Ab" gives the
    // key "0x4162". KeyName and Key keep the last name and key made.
    std::string key = "0x";
    for (unsigned char byte : KeyName.str()) {
        key += kDigits[byte >> 4];
        key += kDigits[byte & 15];
    }
    Key = AnsiString(key);
    return Key;
}

template <class Step>
void TLanguageWatcher::WalkForms(Step&& captionStep, bool write) {
    FormNumber = 0;
    UnnamedCount = 0;
    if (ApplicationObject == nullptr) return;
    for (int i = 0; i < ApplicationObject->ComponentCount; ++i) {
        TComponent* component = ApplicationObject->Components[i];
        if (component->Name.IsEmpty()) {
            ++UnnamedCount;
            continue;
        }
        // Only named components are counted, so an unnamed one does not shift the numbers. For
        // example, index 3 after one unnamed component is section 2. Named components that are not
        // forms use up a number too.
        FormNumber = i - UnnamedCount;
        if (FormNumber == kUntranslatedForm) continue;
        auto* form = dynamic_cast<TCustomForm*>(component);
        if (form == nullptr) continue;
        const AnsiString section = IntToStr(FormNumber);
        // The main window's caption is the program's own, never the file's.
        if (FormNumber != 0) captionStep(section, form);
        TranslateComponents(section, form, write);
    }
}

void TLanguageWatcher::TranslateForms() {
    const std::string language = CurrentLanguageName().str();
    // An unsafe name, or a language with no file, leaves every form with its built-in texts.
    if (!IsSafeLanguageName(language)) return;
    const std::string path = LanguageFileOf(language);
    if (!FileExists(path)) return;
    // Without this every form would be captioned "?" and every text logged.
    if (!formsTranslated_ && language == kBuiltInLanguage && !HasSection(path, "0"))
        WriteLanguageFile(kBuiltInLanguage);
    // Only the first call can write the built-in language file, even if its section "0" is still
    // missing afterwards.
    formsTranslated_ = true;
    LanguageFile.SetFileName(TStr(path));
    WalkForms(
        [this](const AnsiString& section, TCustomForm* form) {
            // A form with no caption entry is captioned "?" and logged under the name FORM plus
            // its number.
            form->Caption = ReadString(section, kFormCaptionKey, "FORM" + IntToStr(FormNumber),
                                       "TForm", kMissing);
        },
        false);
}

bool TLanguageWatcher::WriteLanguageFile(const AnsiString& language) {
    // The name becomes part of a path that is written.
    if (!IsSafeLanguageName(language.str())) return false;
    LanguageFile.SetFileName(TStr(LanguageFileOf(language.str())));
    WalkForms(
        [this](const AnsiString& section, TCustomForm* form) {
            LanguageFile.WriteStr(TStr(section.c_str()), TStr(kFormCaptionKey),
                                  TStr(form->Caption.c_str()));
        },
        true);
    return true;
}

void TLanguageWatcher::TranslateComponents(const AnsiString& section, TComponent* owner,
                                           bool write) {
    for (int i = 0; i < owner->ComponentCount; ++i) {
        TComponent* component = owner->Components[i];
        ForEachText(component, [&](const AnsiString& suffix, AnsiString& text) {
            const AnsiString key = MakeKey(component) + suffix;
            if (write)
                WriteString(section, key, text);
            else
                text = ReadString(section, key, component->Name, component->ClassName(), text);
        });
    }
}

void TLanguageWatcher::WriteString(const AnsiString& section, const AnsiString& key,
                                   const AnsiString& text) {
    // Every line break becomes '^' and blanks at the ends '_': a lone CR or LF
    // would otherwise split the ini line, and the profile functions strip blanks.
    LanguageFile.WriteStr(TStr(section.c_str()), TStr(key.c_str()),
                          TStr(LangEncodeForFile(text.str())));
}

bool TLanguageWatcher::Resolve(const AnsiString& section, const AnsiString& key, int depth,
                               AnsiString& text, AnsiString& missedSection, AnsiString& missedKey) {
    missedSection = section;
    missedKey = key;
    const TStr raw = LanguageFile.ReadStr(TStr(section.c_str()), TStr(key.c_str()), TStr(kMissing));
    text = AnsiString(LangDecodeBreaks(raw.ToStdString()));
    // Indexing is 1-based. A text whose second character is '<' loses its first character and is
    // used as it stands, so "#<3:Abc>" reads as "<3:Abc>"; only other texts are tried as
    // references.
    if (text.Length() >= 2 && text[2] == '<') {
        text.Delete(1, 1);
    } else {
        AnsiString refSection, refKey;
        if (ParseReference(text, refSection, refKey)) {
            // Each call first records its own section and key as missed, so a chain stopped at
            // depth 16 is logged under the deepest key it read.
            if (depth >= kMaxReferenceDepth) return false;
            return Resolve(refSection, refKey, depth + 1, text, missedSection, missedKey);
        }
    }
    // A text equal to "?" counts as missing, whether the entry is absent or literally holds "?".
    return !(text == kMissing);
}

AnsiString TLanguageWatcher::ReadString(const AnsiString& section, const AnsiString& key,
                                        const AnsiString& name, const AnsiString& className,
                                        const AnsiString& defaultText) {
    AnsiString text, missedSection, missedKey;
    if (Resolve(section, key, 0, text, missedSection, missedKey)) return text;
    AppendLanguageError(name, className, defaultText, missedSection, missedKey);
    return defaultText;
}

bool ApplyLanguageToForms(TLanguageWatcher& watcher) {
    const std::string log = ProgramFile(kLanguageErrorLog);
    // The old log is deleted first, so a log present after translating means this run missed at
    // least one text.
    if (FileExists(log)) DeleteFileA(log.c_str());
    watcher.TranslateForms();
    if (!FileExists(log)) return false;
    // A failure to start the editor is not reported.
    win32::OpenInTextEditor(log);
    return true;
}
