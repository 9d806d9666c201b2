// The desktop's shared MIME database, read from the text files its
// installer writes into each "mime" folder: the type of a file name by its
// glob patterns, and a type's description and icon name. HKEY_CLASSES_ROOT
// is a view of it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win32 {

class MimeDatabase {
public:
    // folders: the "mime" folders, the one that overrides the others first.
    // languages: those a description is wanted in, most wanted first ("de_CH",
    // "C" for the database's own).
    MimeDatabase(std::vector<std::string> folders, std::vector<std::string> languages);
    ~MimeDatabase();
    MimeDatabase(const MimeDatabase&) = delete;
    MimeDatabase& operator=(const MimeDatabase&) = delete;

    // The database of the user's desktop ($XDG_DATA_HOME, $XDG_DATA_DIRS) in
    // the user's languages, read on first use.
    static MimeDatabase& System();

    // The type the patterns give a file name: of several that match equally
    // well, the first by name; "" when none matches.
    std::string TypeOfFileName(const std::string& fileName) const;
    // The type a name or an alias names; "" when the database has no such type.
    std::string Canonical(const std::string& name) const;
    // The description of a type in the first wanted language that has one,
    // else the unmarked one, else the English one, else the type's name.
    std::string Comment(const std::string& type) const;
    // The icon the database gives a type, else its name with '-' for '/'.
    std::string IconName(const std::string& type) const;

private:
    struct Folder;
    std::vector<std::unique_ptr<Folder>> folders_;
    std::vector<std::string> languages_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::string> comments_;  // by type, read once
};

// The languages of the environment for descriptions: $LANGUAGE's list, else
// the locale of $LC_ALL, $LC_MESSAGES or $LANG, without codeset or modifier.
std::vector<std::string> MimeLanguagesOfEnvironment();

}  // namespace win32
