// Target paths of the recovery: joining a folder and a name, and the names
// read from a disk made fit to be file and folder names.
#pragma once

#include "platform/vcl/vcl.h"

// folder + separator + name, with no second separator when the folder already
// ends with one ('/' or '\'); an empty folder gives separator + name.
AnsiString JoinPath(const AnsiString& folder, const AnsiString& name);
// Replaces in place, byte by byte, every character a name cannot hold by '_':
// bytes below 32 and " * / < > ? | always, and in file-name mode also : and \.
// Bytes of 128 and above (UTF-8) are left alone.
void SanitizeFileName(AnsiString& text, bool pathMode);
// A name from a disk as one safe path component: SanitizeFileName in
// file-name mode, then "." and ".." neutralised, an empty name made "_" and
// the length cut; joining it to a folder never leaves that folder.
AnsiString CleanFolderName(const AnsiString& name);
