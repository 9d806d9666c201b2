/*
 * Points the program folder and the Windows directory at a test folder holding English texts and a
 * settings file with CRLF line ends. Error reports go to the one live Reports object through a
 * static pointer, which the capture-free handler reads.
 */
#include "tests/support/app/preview_fixture.h"

#include "core/tavro/errors/report.h"
#include "core/tavro/system/globals.h"
#include "platform/win32/hooks.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/support/win32/program_folder.h"

namespace previewtest {

namespace {

Reports*& Current() {
    static Reports* r = nullptr;
    return r;
}

}  // namespace

void UseProgramFolder(const fs::path& dir, const std::map<std::string, std::string>& settings,
                      bool withSoundModule) {
    testsupport::InstallEnglishTexts(dir.string());
    std::string ini = "[MAIN]\r\nUI.Language.CurrentLanguage=English\r\n";
    // Settings follow the language line in the map's key order, each on its own CRLF line.
    for (const auto& [key, value] : settings) ini += key + "=" + value + "\r\n";
    testsupport::WriteText(dir / "Settings.ini", ini);
    // overwrite_existing lets a folder that a test reuses take a fresh copy.
    if (withSoundModule)
        fs::copy_file(fs::path(testsupport::Env("TROVEX_BIN_DIR")) / "rmcore.dat",
                      dir / "rmcore.dat", fs::copy_options::overwrite_existing);
    win32::SetProgramFolderOverride(dir.string());
    // Bare ini names resolve here too, so nothing reaches the user's own folder.
    win32::SetWindowsDirectoryOverride(dir.string());
    // The languages folder keeps a trailing slash.
    LanguagesFolder = (dir / "Languages").string() + "/";
}

void LeaveProgramFolder() {
    win32::SetProgramFolderOverride("");
    win32::SetWindowsDirectoryOverride("");
    LanguagesFolder.clear();
}

// Only the newest Reports receives reports, and a null text is stored as an empty line.
Reports::Reports() {
    Current() = this;
    GlobalErrorHandler = [](const char* text, int) {
        Current()->lines.push_back(text ? text : "");
    };
}

Reports::~Reports() {
    // Both the handler and the pointer are cleared, so reports that come later are not collected.
    GlobalErrorHandler = nullptr;
    Current() = nullptr;
}

// A substring match over every line.
bool Reports::Has(const std::string& part) const {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// The form owns the three controls built with it as owner; the text and the image start hidden.
Panel::Panel() {
    form = std::make_unique<TForm>(nullptr);
    caption = new TsLabel(form.get());
    text = new TsRichEdit(form.get());
    image = new TImage(form.get());
    text->Visible = false;
    image->Visible = false;
}

}  // namespace previewtest
