// MessageBoxA/W: into the installed sink, else to stderr with the default answer.
#include <cstdio>
#include <string>

#include "platform/win32/internal.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"

namespace win32 {

// MB_TYPEMASK picks the button set and the MB_DEFMASK bits shifted right by 8 give the default's
// index: MB_YESNOCANCEL with MB_DEFBUTTON2 gives index 1 and returns IDNO. An unknown set falls
// back to the OK set, and an index past the set's end to its first button.
int DefaultMessageBoxAnswer(UINT type) {
    static const std::vector<int> kButtons[] = {
        {IDOK},
        {IDOK, IDCANCEL},
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO},
        {IDRETRY, IDCANCEL},
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    UINT set = type & MB_TYPEMASK;
    const std::vector<int>& buttons = set < 7 ? kButtons[set] : kButtons[0];
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

}  // namespace win32

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    std::string text = lpText ? lpText : "";
    std::string caption = lpCaption ? lpCaption : "Error";
    // An installed sink receives the converted text and decides the answer; stderr and the default
    // answer are used only without one.
    if (auto sink = win32::detail::CurrentMessageBoxSink()) return sink(hWnd, text, caption, uType);
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return win32::DefaultMessageBoxAnswer(uType);
}

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    std::string text = win32::Utf16ToUtf8(lpText);
    std::string caption = win32::Utf16ToUtf8(lpCaption);
    // A null caption stays null so MessageBoxA applies its "Error" default.
    return MessageBoxA(hWnd, text.c_str(), lpCaption ? caption.c_str() : nullptr, uType);
}
