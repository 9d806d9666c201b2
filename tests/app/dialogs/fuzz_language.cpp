// Any bytes as a language file: translating a small set of forms from it
// never crashes or loops, whatever its references and special values.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/dialogs/language_watcher.h"
#include "platform/win32/hooks.h"

namespace {

// Built once per fuzzing process and reused for every input, so each translation runs over the
// same forms; texts changed by an earlier input stay in place for the next one.
struct Forms {
    Forms() : app(std::make_unique<TComponent>(nullptr)) {
        for (const char* name : {"Form1", "Form2", "Form5"}) {
            auto* form = new TForm(app.get());
            form->Name = name;
            form->Caption = name;
            auto* item = new TMenuItem(form);
            // name[4] is the digit of the form name, so "Form1" gets an item named "F1" and the
            // other two get "L1".
            item->Name = name[4] == '1' ? "F1" : "L1";
            item->Caption = "Item";
            auto* button = new TsButton(form);
            button->Name = "sButton1";
            button->Caption = "OK";
            auto* list = new TsListView(form);
            list->Name = "Files";
            list->Columns->Add()->Caption = "Name";
            list->Columns->Add()->Caption = "Size";
            auto* combo = new TsComboBox(form);
            combo->Name = "sComboBox1";
            combo->Items->Add("one");
        }
    }
    std::unique_ptr<TComponent> app;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lambda runs only on the first call: it points the program folder at the scratch folder
    // and selects "Fuzz" as the language, so every later input is read from Languages/Fuzz.txt.
    static const std::filesystem::path folder = [] {
        const char* root = std::getenv("TROVEX_TEST_TMP");
        std::filesystem::path f = root && *root ? root : "/tmp/trovex-fuzz-language";
        std::filesystem::create_directories(f / "Languages");
        win32::SetProgramFolderOverride(f.string());
        std::ofstream(f / "Settings.ini") << "[MAIN]\nUI.Language.CurrentLanguage=Fuzz\n";
        return f;
    }();
    static Forms forms;
    {
        // Truncating replaces the previous input entirely, and the inner scope closes the file
        // before the watcher reads it.
        std::ofstream out(folder / "Languages" / "Fuzz.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A new watcher for each input, bound to the shared forms.
    TLanguageWatcher watcher;
    watcher.ApplicationObject = forms.app.get();
    watcher.TranslateForms();
    // The log grows with every pass; start each one afresh.
    std::filesystem::remove(folder / kLanguageErrorLog);
    return 0;
}
