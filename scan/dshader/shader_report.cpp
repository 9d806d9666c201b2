// The error box of the D-Shader processor. The texts of the codes are read
// afresh for every report, so an edited text file takes effect at once.
#include <string>

#include "core/tavro/files/tini.h"
#include "platform/win32/win32.h"
#include "scan/dshader/shader_processor.h"

namespace {

using TAVRO::System::Files::TIni;
using TAVRO::System::Strings::TStr;

// The file is opened and read again on every call; a missing file or key gives the unknown-error
// text.
std::string ErrorText(int code) {
    std::string path = win32::ProgramFolder() + "/" + kShaderErrorTextFile;
    TIni ini{TStr(path.c_str())};
    TStr text = ini.ReadStr("ERRORS", TStr(std::to_string(code).c_str()), kShaderUnknownError);
    return text.c_str();
}

}  // namespace

std::string TFastShaderProcessor::ErrorMessage(int code) const {
    std::string message = "E";
    message += std::to_string(code);
    message += ' ';
    message += ErrorText(code);
    // A text that already ends in a period gets no second one.
    if (message.back() != '.') message += '.';
    message += "\n\n";
    // The syntax check names no format or script, only the support line.
    if (Mode == kShaderModeSyntax) return message + kShaderSupportLine;
    if (Mode == kShaderModeSize) {
        message += "the shader of the size detection.\nFormat ";
    } else if (Mode == kShaderModeCheckUp) {
        message += "the checkup.\nFormat ";
    }
    // Modes other than size and checkup add no lead-in before the format name.
    message += FormatName.c_str();
    message += "\nShader:\n\n\"";
    message += ScriptText.c_str();
    message += "\"\n\n";
    return message + kShaderSupportLine;
}

const char* TFastShaderProcessor::ErrorCaption() const {
    return Mode == kShaderModeSyntax ? "D-Shader Syntax Error" : "D-Shader Error";
}

void TFastShaderProcessor::ReportError(int code) {
    // Syntax checks warn; every other mode shows the error icon.
    const UINT icon = static_cast<UINT>(Mode == kShaderModeSyntax ? MB_ICONWARNING : MB_ICONERROR);
    const UINT style = static_cast<UINT>(MB_OK) | icon;
    // The box comes first, so the base's error record and token code change only after the user
    // closes it.
    MessageBoxA(Owner, ErrorMessage(code).c_str(), ErrorCaption(), style);
    ShaderEvaluator::ReportError(code);
}
