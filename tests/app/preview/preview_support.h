// Shared set-up of the preview tests: a program folder of their own (with
// the English texts, a settings file and, when asked, the sound module copied
// from the build's program folder), the preview's controls, and the reports
// that reach the error handler.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/preview/player.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/system/globals.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/hooks.h"

namespace previewtest {

namespace fs = std::filesystem;

inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A fresh folder under TROVEX_TEST_TMP.
inline fs::path FreshDir(const std::string& name) {
    const std::string base = Env("TROVEX_TEST_TMP");
    fs::path dir = fs::path(base.empty() ? "/tmp/trovex-preview-test" : base) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Makes `dir` the program folder with the English texts and these settings.
inline void UseProgramFolder(const fs::path& dir,
                             const std::map<std::string, std::string>& settings = {},
                             bool withSoundModule = false) {
    fs::create_directories(dir / "Languages");
    fs::copy_file(fs::path(Env("TROVEX_SOURCE_DIR")) / "core/tavro/text/data/Languages/English.txt",
                  dir / "Languages/English.txt", fs::copy_options::overwrite_existing);
    std::string ini = "[MAIN]\r\nUI.Language.CurrentLanguage=English\r\n";
    for (const auto& [key, value] : settings) ini += key + "=" + value + "\r\n";
    WriteFile(dir / "Settings.ini", ini);
    if (withSoundModule)
        fs::copy_file(fs::path(Env("TROVEX_BIN_DIR")) / "rmcore.dat", dir / "rmcore.dat",
                      fs::copy_options::overwrite_existing);
    win32::SetProgramFolderOverride(dir.string());
    // Bare ini names resolve here too, so nothing reaches the user's own folder.
    win32::SetWindowsDirectoryOverride(dir.string());
    LanguagesFolder = (dir / "Languages").string() + "/";
}

inline void LeaveProgramFolder() {
    win32::SetProgramFolderOverride("");
    win32::SetWindowsDirectoryOverride("");
    LanguagesFolder.clear();
}

// Collects what reaches the error handler while it lives.
struct Reports {
    Reports() {
        Current() = this;
        GlobalErrorHandler = [](const char* text, int) {
            Current()->lines.push_back(text ? text : "");
        };
    }
    ~Reports() {
        GlobalErrorHandler = nullptr;
        Current() = nullptr;
    }
    static Reports*& Current() {
        static Reports* r = nullptr;
        return r;
    }
    bool Has(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// The controls of one preview panel, owned by a form.
struct Panel {
    Panel() {
        form = std::make_unique<TForm>(nullptr);
        caption = new TsLabel(form.get());
        text = new TsRichEdit(form.get());
        image = new TImage(form.get());
        text->Visible = false;
        image->Visible = false;
    }
    std::unique_ptr<TForm> form;
    TsLabel* caption;
    TsRichEdit* text;
    TImage* image;
};

}  // namespace previewtest
