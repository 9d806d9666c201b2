// The log of the form texts that the current language file lacks.
#include <string>

#include "app/dialogs/language_watcher.h"
#include "core/tavro/files/tfile.h"
#include "platform/win32/win32.h"

namespace {

using TAVRO::System::Files::TFile;
using TAVRO::System::Strings::TStr;

// Forty dashes: the line that ends each entry and follows the heading of a new log.
const std::string kRule(40, '-');

std::string EntryText(const AnsiString& name, const AnsiString& className,
                      const AnsiString& usedText, const AnsiString& section,
                      const AnsiString& key) {
    std::string entry;
    // The component line is added only when the file named by kAllowEditSettingsRule exists in the
    // program folder. Every entry carries the default text, the language file and the missed
    // section and key.
    if (GetFileAttributesA(ProgramFile(kAllowEditSettingsRule).c_str()) != INVALID_FILE_ATTRIBUTES)
        entry += "\r\nComponent   " + name.str() + " (" + className.str() + ")";
    entry += "\r\nDefault     \"" + usedText.str() + "\"\r\n";
    entry += "File        Languages/" + CurrentLanguageName().str() + ".txt\r\n";
    entry += "Missed Key  [" + section.str() + "]  " + key.str();
    entry += "\r\n" + kRule;
    return entry;
}

}  // namespace

void AppendLanguageError(const AnsiString& name, const AnsiString& className,
                         const AnsiString& usedText, const AnsiString& section,
                         const AnsiString& key) {
    const std::string path = ProgramFile(kLanguageErrorLog);
    const std::string entry = EntryText(name, className, usedText, section, key);
    // The file object reports a failure itself; the entry is then lost.
    TFile file;
    // An existing log gets the entry appended at its end. A missing one is created with the
    // heading and a rule first, and since EntryText starts with a line break, each entry begins
    // below a rule.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (!file.Open(TStr(path))) return;
        file.Seek(0, FILE_END);
        file.WriteStrCopy(TStr(entry));
    } else {
        if (!file.Create(TStr(path))) return;
        file.WriteStrCopy(TStr("Language errors:\r\n" + kRule + entry));
    }
    file.Close();
}
