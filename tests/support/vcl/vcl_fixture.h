// Fixture of the form layer's tests: the main thread is marked, the
// application is fresh, and message boxes are recorded.
#pragma once

#include <gtest/gtest.h>

#include "platform/vcl/vcl.h"
#include "platform/win32/testing/message_box_recorder.h"

class VclTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    win32::testing::MessageBoxRecorder boxes;
};
