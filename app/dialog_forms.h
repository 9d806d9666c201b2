// The dialog forms of trovex, created once at start-up after the main window
// in a fixed order (the language files number the forms by that order).
// The scan engine's two windows are plain forms with their names until it
// provides its own.
#pragma once

#include "app/dialogs/about_form.h"
#include "app/dialogs/file_size_form.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/select_mask_form.h"
#include "app/search_form.h"
#include "platform/vcl/vcl.h"

// A dialog whose controls come with its command.
class TPlainDialog : public TForm {
public:
    TPlainDialog(TComponent* owner, const char* name, const char* className, const char* caption);
    AnsiString ClassName() const override { return className_; }

private:
    AnsiString className_;
};

// The format chooser and the multithreaded scan window belong to the scan
// engine; these stand in for them until it provides its own.
struct TFormatChooserForm : TPlainDialog {
    explicit TFormatChooserForm(TComponent* owner) : TPlainDialog(owner, "Form9", "TForm9", "Formats") {}
};
struct TScanWindowForm : TPlainDialog {
    explicit TScanWindowForm(TComponent* owner) : TPlainDialog(owner, "Form10", "TForm10", "Scan") {}
};

extern TForm2* Form2;
extern TForm5* Form5;
extern TForm4* Form4;
extern TForm6* Form6;
extern TForm8* Form8;
extern TFormatChooserForm* Form9;
extern TScanWindowForm* Form10;

// Creates every form of the program in its order, the main window first.
void CreateApplicationForms(TApplication* application);
// Frees them in the reverse order.
void DestroyApplicationForms();
