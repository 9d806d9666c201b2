// Fixture of the preview tests: a program folder of their own (with the
// English texts, a settings file and, when asked, the sound module copied
// from the build's program folder), the preview's controls, and the reports
// that reach the error handler.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace previewtest {

namespace fs = std::filesystem;

// Makes `dir` the program folder with the English texts and these settings.
void UseProgramFolder(const fs::path& dir, const std::map<std::string, std::string>& settings = {},
                      bool withSoundModule = false);
void LeaveProgramFolder();

// Collects what reaches the error handler while it lives.
struct Reports {
    Reports();
    ~Reports();
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;
    bool Has(const std::string& part) const;
    std::vector<std::string> lines;
};

// The controls of one preview panel, owned by a form.
struct Panel {
    Panel();
    std::unique_ptr<TForm> form;
    TsLabel* caption;
    TsRichEdit* text;
    TImage* image;
};

}  // namespace previewtest
