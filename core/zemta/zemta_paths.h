// The executable's path and folder as the engine finds them, and the switch
// of the current directory to that folder.
#pragma once

#include "core/zemta/unicode_string.h"

namespace ZEMTA {

// The running executable's full path, however long.
UnicodeString GetExePath();
// An existing folder stays as it is; otherwise everything before the last
// separator ('\' or '/'), without it; a path without one stays as it is.
UnicodeString ExtractDir(UnicodeString path);
// Makes the executable's folder the current directory of the whole process,
// so files named without a folder are found beside the executable.
void SetCurrentDirToExe();

}  // namespace ZEMTA
