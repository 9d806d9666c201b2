// The two files of the format database, "vzfmt.dat" (count and 1000 record
// slots) and "vzstr.dat" (the string pool), in the program folder. Every
// reader of the database takes the bytes through ParseFormatDatabase, which
// refuses a damaged database as a whole; saving never loses the old files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/formatdb/format_store.h"

inline constexpr const char* kFormatTableFile = "vzfmt.dat";
inline constexpr const char* kFormatPoolFile = "vzstr.dat";
// The text of an editor's list item whose record the flush drops.
inline constexpr const char* kRemovedFormatItem = "<removed>";
// A pool larger than this is no database the editor could have written.
inline constexpr uint32_t kFormatPoolLimit = 64u << 20;

enum class FormatDbStatus {
    Loaded,      // both files read and valid (no records is valid too)
    Missing,     // one of the files does not exist (`why` names it)
    Unreadable,  // a file could not be opened or read, or no memory for it
    Damaged,     // the files do not form a database: size, count or a reference
};

// The folder that holds the database: the folder of the running program.
std::string FormatDatabaseFolder();
// True when both files exist in the folder.
bool FormatDatabaseExists(const std::string& folder);

// Checks the bytes of both files and, when they form a database, replaces the
// store's contents with them. Checked: the table file is exactly 72004
// bytes, the pool at most kFormatPoolLimit, the count at most 1000, and in
// every used slot each reference lies inside the pool and each text ends
// with its NUL there. On any other outcome than Loaded the store keeps what
// it held; `why` (when given) names the fault.
FormatDbStatus ParseFormatDatabase(const uint8_t* table, size_t tableSize, const uint8_t* pool,
                                   size_t poolSize, TFormatStore& store,
                                   std::string* why = nullptr);
// Reads both files of the folder and parses them as above.
FormatDbStatus LoadFormatDatabase(const std::string& folder, TFormatStore& store,
                                  std::string* why = nullptr);
// The same as the multithreaded scan reads the database: each file through
// the engine's file, with read and write access and read sharing, so that a
// file that cannot be opened so is not read; a file that cannot be opened
// (also a missing one) or read is reported by the engine's file.
FormatDbStatus LoadFormatDatabaseThroughEngine(const std::string& folder, TFormatStore& store,
                                               std::string* why = nullptr);

// The line that tells the user why a load failed, the same for every reader
// of the database: its kind and `why` (which file, which field). Empty for
// Loaded.
std::string FormatDbFailureText(FormatDbStatus status, const std::string& why);

// The bytes of both files for a store (the pool's used part, the table of all
// 1000 slots after the count).
std::vector<uint8_t> FormatTableBytes(const TFormatStore& store);

// Shrinks the pool and writes both files: each to a temporary file beside it,
// read back and compared, then renamed over the old one (the pool first: it
// only grows between flushes, so the old table still fits a new pool). False,
// with the old files in place, when anything fails; `why` (when given) names
// the file and the step that failed. A failing call of the file layer (create,
// write, read) has reported the system's reason through its hook; a failed
// rename, which the file layer does not see, gives it in `why`.
bool SaveFormatDatabase(const std::string& folder, TFormatStore& store, std::string* why = nullptr);

// Rebuilds the database from the editor's list: item i stands for record
// slot i; items that read exactly "<removed>" are dropped, the others are
// added in list order to a new store, which is saved and loaded back into
// `store`. Nothing is saved when the new store cannot be built. `why` as for
// saving and loading.
bool FlushFormatDatabase(const std::string& folder, TFormatStore& store,
                         const std::vector<std::string>& listItems, std::string* why = nullptr);
