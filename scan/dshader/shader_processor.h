// The two D-Shader processors. TFastShaderProcessor tells the user about every
// error in a message box on the thread that evaluates (the single-threaded
// scan and the editor's syntax check); ZEMTA::TFastShaderProcessor, used by
// the finder tasks, only marks its token code.
#pragma once

#include <string>

#include "core/tavro/strings/tstr.h"
#include "platform/win32/types.h"
#include "scan/dshader/shader_evaluator.h"

// The file beside the program that holds the texts of the error codes
// (section "ERRORS", key = the code in decimal).
inline constexpr const char* kShaderErrorTextFile = "dsh_script.txt";
inline constexpr const char* kShaderUnknownError = "Unknown script error";
inline constexpr const char* kShaderSupportLine =
    "Please contact Morvane Research Corporation at support@morvane.example.";

class TFastShaderProcessor : public ShaderEvaluator {
public:
    // Shows the error's box (and returns when it is closed), then marks the
    // token code; the evaluation goes on.
    void ReportError(int code) override;

    // The message and caption a report of `code` shows, as the box gets them.
    std::string ErrorMessage(int code) const;
    const char* ErrorCaption() const;

    // What a report names; the caller sets them before each evaluation.
    HWND Owner = nullptr;
    TAVRO::System::Strings::TStr ScriptText;
    TAVRO::System::Strings::TStr FormatName;
};

namespace ZEMTA {

// The same evaluator with silent errors: a report only marks the token code
// (and the error record of the evaluator), builds no text and shows nothing,
// so it is safe on any task thread.
class TFastShaderProcessor : public ::ShaderEvaluator {
public:
    std::string FormatName;
    std::string ScriptText;
};

}  // namespace ZEMTA
