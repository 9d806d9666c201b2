// The folder that receives the files the Open commands extract.
#pragma once

#include <string>

// `Preview.TempFolder` when it names a folder of this system; the Windows
// default ("C:\Temp"), an empty value or another drive-letter path give the
// user's own cache folder ($XDG_CACHE_HOME/trovex/preview, else
// ~/.cache/trovex/preview), never a shared fixed folder. Empty when no such
// folder can be named. Nothing is created.
std::string PreviewFolderPath();
// The same folder, created when missing (the user's own folder private to
// the user).
std::string PreviewFolder();
