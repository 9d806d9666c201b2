// A folder of its own for the running test, emptied before use.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// <root>/<suite>.<test>, created empty ('/' of parameterised names becomes '_').
inline std::string FreshFolderForThisTest(const std::string& root) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string folder = root + "/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
