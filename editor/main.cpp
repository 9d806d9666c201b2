// The entry point of sigbench: the application object, its three forms and
// the message loop until the editor window closes.
#include <exception>

#include "editor/editor_app.h"
#include "platform/vcl/qt/peers.h"

int main() {
    vcl::qt::EnablePeers();
    try {
        Application->Initialize();
        Application->Title = kEditorTitle;
        CreateEditorForms(Application);
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(vcl::Exception(""));
    }
    DestroyEditorForms();
    return 0;
}
