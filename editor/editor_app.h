// The application's forms, created once in the program's order and
// destroyed in the reverse order.
#pragma once

#include "platform/vcl/vcl.h"

// The application's title.
inline constexpr const char* kEditorTitle = "Configuration manager";

// The editor window (which becomes the main form), the signature dialog and
// the About box.
void CreateEditorForms(TApplication* application);
void DestroyEditorForms();
