#include "tests/support/vcl/vcl_fixture.h"

void VclTest::SetUp() {
    Application->Initialize();
    Application->ResetForTests();
    Application->Title = "Test";
    vcl::DialogScript::Clear();
}

void VclTest::TearDown() {
    // Leave nothing queued for the next test.
    Application->ProcessMessages();
    Application->ResetForTests();
    vcl::DialogScript::Clear();
}
