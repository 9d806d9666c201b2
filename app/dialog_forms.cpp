#include "app/dialog_forms.h"

#include "app/main_form.h"
#include "app/progress_form.h"

TForm2* Form2 = nullptr;
TForm5* Form5 = nullptr;
TForm4* Form4 = nullptr;
TForm6* Form6 = nullptr;
TForm8* Form8 = nullptr;
TForm9* Form9 = nullptr;
ZEMTA::TForm10* Form10 = nullptr;

void CreateApplicationForms(TApplication* application) {
    // The main window first, so that it becomes the application's main form.
    application->CreateForm(Form1);
    application->CreateForm(Form2);
    application->CreateForm(Form5);
    application->CreateForm(Form3);
    application->CreateForm(Form4);
    application->CreateForm(Form6);
    application->CreateForm(Form8);
    application->CreateForm(Form9);
    application->CreateForm(Form10);
    // The chooser shows the file types with the pictures of the lists.
    Form9->Images = Form1->treeImages;
    Form1->ConnectDialogs();
}

namespace {
template <class F>
void Destroy(F*& form) {
    delete form;
    form = nullptr;
}
}  // namespace

void DestroyApplicationForms() {
    // The reverse of the creation order; the main window (and the engine
    // threads it joins) goes last.
    Destroy(Form10);
    Destroy(Form9);
    Destroy(Form8);
    Destroy(Form6);
    Destroy(Form4);
    Destroy(Form3);
    Destroy(Form5);
    Destroy(Form2);
    TForm1* main = Form1;
    delete main;
}
