// Scratch folders of the running test program. ctest gives each program a
// folder of its own in TROVEX_TEST_TMP (cmake/Testing.cmake), so programs
// that run at the same time never share one.
#pragma once

#include <string>

namespace testsupport {

// The value of an environment variable, "" when it is unset.
std::string Env(const char* name);

// $TROVEX_TEST_TMP, or a folder under the system's temporary folder when the
// program runs outside ctest; created.
std::string ScratchRoot();

// <root>/<name>, created; what it holds already is kept.
std::string ScratchFolder(const std::string& name, const std::string& root = ScratchRoot());

// <root>/<name>, emptied and created.
std::string FreshFolder(const std::string& name, const std::string& root = ScratchRoot());

// <root>/<suite>.<test> of the running test, emptied and created ('/' of
// parameterised names becomes '_').
std::string FreshFolderForThisTest(const std::string& root = ScratchRoot());

}  // namespace testsupport
