/*
 * Checks that LoadLibraryA loads only modules inside the folder set by
 * win32::SetProgramFolderOverride, by full path or by bare name, and that GetProcAddress,
 * GetModuleFileNameA and FreeLibrary work on the handle it returns. TROVEX_TEST_MODULE must hold
 * the module's full path, and its folder becomes the allowed one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32/win32.h"
#include "tests/support/scratch.h"

namespace {

class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* module = std::getenv("TROVEX_TEST_MODULE");
        ASSERT_NE(module, nullptr);
        module_ = module;
        folder_ = module_.substr(0, module_.rfind('/'));
    }
    // An empty override restores the default folder, so later tests are unaffected.
    void TearDown() override { win32::SetProgramFolderOverride(""); }
    std::string module_, folder_;
};

TEST_F(ModulesTest, LoadsFromTheProgramFolderOnly) {
    win32::SetProgramFolderOverride(folder_);
    for (const std::string& name : {module_, std::string("test_module.dat")}) {
        HMODULE module = LoadLibraryA(name.c_str());
        ASSERT_NE(module, nullptr) << name;
        auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "TestModuleAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        char path[MAX_PATH];
        // Returns the path length; only the last path component is compared.
        DWORD n = GetModuleFileNameA(module, path, sizeof path);
        EXPECT_EQ(std::string(path, n).substr(std::string(path, n).rfind('/') + 1),
                  "test_module.dat");
        EXPECT_TRUE(FreeLibrary(module));
        // A second free of the same handle must fail.
        EXPECT_FALSE(FreeLibrary(module));
    }
}

TEST_F(ModulesTest, RefusesEverythingElse) {
    std::string elsewhere = testsupport::FreshFolder("modules");
    win32::SetProgramFolderOverride(elsewhere);
    // Each way of reaching a module outside the allowed folder, including a path that climbs out
    // through .., must fail with ERROR_MOD_NOT_FOUND.
    const std::string refused[] = {
        module_,                                             // outside the program folder
        "test_module.dat",                                   // not in the program folder
        "libc.so.6",                                         // a system library by name
        "../win32_modules/test_module.dat",                  // a relative path
        elsewhere + "/../../win32_modules/test_module.dat",  // a way out of the folder
        "",
    };
    for (const std::string& name : refused) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << name;
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

}  // namespace
