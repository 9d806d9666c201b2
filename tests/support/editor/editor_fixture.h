// Fixture of the editor's tests: a program folder and a Windows
// directory of their own, recorded message boxes and launches, and the
// application's three forms created and destroyed as the program does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "editor/about_form.h"
#include "editor/autosign_form.h"
#include "editor/editor_app.h"
#include "editor/editor_form.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/testing/message_box_recorder.h"
#include "tests/support/bytes.h"
#include "tests/support/format_db_builder.h"
#include "tests/support/win32/launch_recorder.h"

namespace edtest {

namespace fs = std::filesystem;
using testsupport::Bytes;

class EditorTest : public ::testing::Test, protected testsupport::LaunchRecorder {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // The nine edit fields in the order of the record's fields.
    struct Fields {
        std::string name, extension, signature, offset, sizeScript, footer, maxSize, checkUps,
            group;
        bool operator==(const Fields&) const = default;
        friend void PrintTo(const Fields& f, std::ostream* os) {
            *os << "{" << f.name << "|" << f.extension << "|" << f.signature << "|" << f.offset
                << "|" << f.sizeScript << "|" << f.footer << "|" << f.maxSize << "|" << f.checkUps
                << "|" << f.group << "}";
        }
    };

protected:
    static void Type(const Fields& f);
    static Fields Shown();
    // A click on list item i.
    static void Select(int i);
    static std::vector<std::string> ListItems();

    Bytes TableFile() const;
    Bytes PoolFile() const;
    void ExpectFilesOf(testdb::Builder& expected) const;

    fs::path root, program, windows;
    win32::testing::MessageBoxRecorder boxes;
};

}  // namespace edtest
