// The dialog forms of trovex, created once at start-up after the main window
// in a fixed order (the language files number the forms by that order).
#pragma once

#include "app/dialogs/about_form.h"
#include "app/dialogs/file_size_form.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/select_mask_form.h"
#include "app/search_form.h"
#include "platform/vcl/vcl.h"
#include "scan/ui/format_chooser.h"
#include "scan/ui/scan_window.h"

extern TForm2* Form2;
extern TForm5* Form5;
extern TForm4* Form4;
extern TForm6* Form6;
extern TForm8* Form8;
extern TForm9* Form9;
extern ZEMTA::TForm10* Form10;

// Creates every form of the program in its order, the main window first.
void CreateApplicationForms(TApplication* application);
// Frees them in the reverse order.
void DestroyApplicationForms();
