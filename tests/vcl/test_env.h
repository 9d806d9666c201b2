// Shared set-up of the layer's tests: the main thread is marked, the
// application is fresh, and message boxes are recorded.
#pragma once

#include <gtest/gtest.h>

#include "platform/vcl/vcl.h"
#include "platform/win32/testing/message_box_recorder.h"

class VclTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        Application->ResetForTests();
        Application->Title = "Test";
        vcl::DialogScript::Clear();
    }
    void TearDown() override {
        // Leave nothing queued for the next test.
        Application->ProcessMessages();
        Application->ResetForTests();
        vcl::DialogScript::Clear();
    }
    win32::testing::MessageBoxRecorder boxes;
};
