/*
 * Creates the editor window, the signature dialog and the About box through the application in
 * that order, then deletes them in reverse order, nulling each global pointer.
 */
#include "editor/editor_app.h"

#include "editor/about_form.h"
#include "editor/autosign_form.h"
#include "editor/editor_form.h"

void CreateEditorForms(TApplication* application) {
    application->CreateForm(Form5);
    application->CreateForm(Form18);
    application->CreateForm(Form10);
}

namespace {
template <class F>
void Destroy(F*& form) {
    delete form;
    form = nullptr;
}
}  // namespace

void DestroyEditorForms() {
    Destroy(Form10);
    Destroy(Form18);
    Destroy(Form5);
}
