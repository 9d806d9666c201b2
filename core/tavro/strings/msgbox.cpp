/*
 * Wraps MessageBoxA for the library's error reports and turns system error codes into text.
 * SystemErrorReason builds on SystemErrorText.
 */
#include "core/tavro/strings/msgbox.h"

#include "platform/win32/win32.h"

namespace TAVRO::System::Strings {

int MsgBox(const char* caption, const char* text, UINT flags) {
    return MessageBoxA(nullptr, text, caption, flags);
}

int InfoBox(const char* text) { return MsgBox("", text, MB_ICONINFORMATION); }

std::string SystemErrorText(DWORD code) {
    char* buffer = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text;
    // FormatMessageA allocates the buffer itself and returns the length without the NUL. The
    // buffer is released with LocalFree whether or not text was taken from it.
    if (n != 0 && buffer != nullptr) text.assign(buffer, n);
    if (buffer != nullptr) LocalFree(buffer);
    return text;
}

std::string SystemErrorReason(DWORD code) {
    std::string text = SystemErrorText(code);
    // For example, "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace TAVRO::System::Strings
