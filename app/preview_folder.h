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

// The files the Open commands extracted are listed, with their identity, in
// a file of the program's own in the preview folder, so that a later run
// removes them and nothing else.
void RememberExtractedFile(const std::string& folder, const std::string& path);
// Removes every listed file that is still the one extracted (not another put
// there under its name since), then the list itself, and the folder when it
// is then empty.
void RemoveExtractedFiles(const std::string& folder);
