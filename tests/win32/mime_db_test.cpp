/*
 * Checks win32::MimeDatabase against two references. A global environment first installs a small
 * package of types into a fresh XDG data folder and resets the language variables, so the
 * comparison with Qt's QMimeDatabase, which covers every extension pattern, type, alias,
 * description and icon name, sees a known set of types. A fixture then writes its own globs2,
 * types, aliases, icons and per-type XML files into user and system folders to pin down pattern
 * precedence, alias lookup and the choice of description language. The last test checks how the
 * wanted languages are taken from the environment.
 */
#include "platform/win32/mime_db.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders, then writes the text, replacing an existing file.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Many packages describe their types only in marked languages, most often
// with one English comment. Such a package is installed in the user's
// folder of the database before Qt or the program first reads it, so the
// agreement below holds it whatever the machine has installed. The
// agreement is taken in the database's own language, where Qt's reading
// and ours are the same rule; other languages are the small database's.
constexpr const char* kMarkedPackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-trovex-english-only\">\n"
    "    <comment xml:lang=\"en\">English-only document</comment>\n"
    "    <glob pattern=\"*.trovexen\"/>\n"
    "  </mime-type>\n"
    "  <mime-type type=\"application/x-trovex-marked\">\n"
    "    <comment xml:lang=\"en\">Marked document</comment>\n"
    "    <comment xml:lang=\"fr\">Document marqu\u00e9</comment>\n"
    "    <glob pattern=\"*.trovexfr\"/>\n"
    "  </mime-type>\n"
    "  <mime-type type=\"application/x-trovex-both\">\n"
    "    <comment>Documento de prueba</comment>\n"
    "    <comment xml:lang=\"en\">Test document</comment>\n"
    "    <glob pattern=\"*.trovexes\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

class MarkedPackageInstalled : public ::testing::Environment {
public:
    // Skips when update-mime-database is absent; otherwise builds the package's cache in a fresh
    // folder and points XDG_DATA_HOME at it. Clearing LANGUAGE, LC_ALL and LC_MESSAGES and setting
    // LANG to C.UTF-8 makes both readers choose descriptions in the database's own language.
    void SetUp() override {
        REQUIRE_TOOL("update-mime-database", "shared-mime-info");
        const fs::path home = testsupport::FreshFolder("xdg-data-home");
        Write(home / "mime/packages/trovex-marked.xml", kMarkedPackage);
        ASSERT_EQ(testsupport::RunShell("update-mime-database '" + (home / "mime").string() + "'"),
                  0);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        setenv("LANG", "C.UTF-8", 1);
    }
};

// Registered during static initialisation, so the environment is set up before any test runs;
// gtest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const kMarkedPackage_ =
    ::testing::AddGlobalTestEnvironment(new MarkedPackageInstalled);

// The desktop's own database, read by Qt, is the reference: every type
// name, description and icon name the program shows must stay as Qt gave it.
TEST(MimeDatabase, AgreesWithQtOnEveryPatternAndType) {
    const win32::MimeDatabase& ours = win32::MimeDatabase::System();
    QMimeDatabase qt;
    // With only C wanted, each package type gets its English comment, even where an unmarked
    // comment is also present.
    EXPECT_EQ(ours.Comment("application/x-trovex-english-only"), "English-only document");
    EXPECT_EQ(ours.Comment("application/x-trovex-marked"), "Marked document");
    EXPECT_EQ(ours.Comment("application/x-trovex-both"), "Test document");
    // Fixed names cover both cases of an extension, a double suffix, a numbered suffix, an unknown
    // one and a bare dot; every "*.ext" pattern Qt knows is added below, in its own case and
    // upper-cased.
    std::set<std::string> names = {"file.txt",  "file.TXT", "file.tar.gz", "file.C", "file.c",
                                   "file.so.1", "file.1",   "file.zzqqxx", "file."};
    std::set<std::string> types;
    for (const QMimeType& type : qt.allMimeTypes()) {
        types.insert(type.name().toStdString());
        for (const QString& pattern : type.globPatterns()) {
            // Only simple suffix patterns become test names; literal names and other pattern
            // shapes are left out.
            if (!pattern.startsWith("*.")) continue;
            names.insert("file" + pattern.mid(1).toStdString());
            names.insert("file" + pattern.mid(1).toUpper().toStdString());
        }
    }
    // Up to 100 types means no shared database was found; a missing package type means the XDG
    // folder was not read.
    ASSERT_GT(types.size(), 100u) << "no MIME database installed";
    ASSERT_TRUE(types.count("application/x-trovex-english-only")) << "the package was not read";
    for (const std::string& name : names) {
        const QMimeType type =
            qt.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
        // Qt's default type stands for no match, and so does our octet-stream answer, so both
        // compare as empty.
        const std::string expected = type.isDefault() ? "" : type.name().toStdString();
        std::string got = ours.TypeOfFileName(name);
        if (got == "application/octet-stream") got.clear();
        EXPECT_EQ(got, expected) << name;
    }
    for (const std::string& name : types) {
        const QMimeType type = qt.mimeTypeForName(QString::fromStdString(name));
        // Every listed name must be its own canonical name, and every alias Qt reports must map
        // back to it.
        EXPECT_EQ(ours.Canonical(name), name);
        EXPECT_EQ(ours.Comment(name), type.comment().toStdString()) << name;
        EXPECT_EQ(ours.IconName(name), type.iconName().toStdString()) << name;
        for (const QString& alias : type.aliases())
            EXPECT_EQ(ours.Canonical(alias.toStdString()), name) << alias.toStdString();
    }
}

class SmallDatabase : public ::testing::Test {
protected:
    // The user folder gives text/x-own its only *.own pattern and its type line; the system folder
    // holds everything else.
    void SetUp() override {
        root_ = testsupport::FreshFolderForThisTest();
        Write(root_ / "user/globs2",
              "# a comment\n"
              "50:text/x-own:*.own\n");
        Write(root_ / "user/types", "text/x-own\n");
        // Weight 80 against 50 for *.both, *.gz against *.tar.gz, two types for *.same, a
        // case-sensitive *.C beside a plain *.C and *.c, a literal name and a character class.
        Write(root_ / "system/globs2",
              "80:text/x-heavy:*.both\n"
              "50:text/x-light:*.both\n"
              "50:application/x-gz:*.gz\n"
              "50:application/x-tgz:*.tar.gz\n"
              "50:text/x-b:*.same\n"
              "50:text/x-a:*.same\n"
              "50:text/x-upper:*.C:cs\n"
              "50:text/x-upper:*.C\n"
              "50:text/x-lower:*.c\n"
              "50:text/x-literal:makefile\n"
              "50:text/x-numbered:*.[0-9]\n"
              "50:text/x-own:*.ownsys\n");
        Write(root_ / "system/types",
              "text/x-heavy\ntext/x-light\napplication/x-gz\napplication/x-tgz\ntext/x-a\n"
              "text/x-b\ntext/x-upper\ntext/x-lower\ntext/x-literal\ntext/x-numbered\n");
        // text/x-old is an alias of text/x-heavy, and only text/x-heavy has an icon line.
        Write(root_ / "system/aliases", "text/x-old text/x-heavy\n");
        Write(root_ / "system/icons", "text/x-heavy:heavy-icon\n");
        // The unmarked comment holds a named entity and a numeric reference, which must come out
        // decoded as UTF-8 bytes.
        Write(root_ / "system/text/x-heavy.xml",
              "<?xml version=\"1.0\"?>\n<mime-type type=\"text/x-heavy\">\n"
              "  <comment>heavy &amp; &#x4E2D; text</comment>\n"
              "  <comment xml:lang=\"de\">schwerer Text</comment>\n"
              "  <comment xml:lang=\"pt_BR\">texto pesado</comment>\n</mime-type>\n");
        Write(root_ / "system/text/x-light.xml", "<mime-type type=\"text/x-light\"/>\n");
        Write(root_ / "system/text/x-english.xml",
              "<mime-type type=\"text/x-english\">\n"
              "  <comment xml:lang=\"en\">English text</comment>\n</mime-type>\n");
        Write(root_ / "system/text/x-marked.xml",
              "<mime-type type=\"text/x-marked\">\n"
              "  <comment xml:lang=\"en\">marked text</comment>\n"
              "  <comment xml:lang=\"fr\">texte marqu\u00e9</comment>\n</mime-type>\n");
        Write(root_ / "system/text/x-both.xml",
              "<mime-type type=\"text/x-both\">\n"
              "  <comment>texto sin marca</comment>\n"
              "  <comment xml:lang=\"en\">English both</comment>\n</mime-type>\n");
    }
    // The user folder is searched before the system one, a folder that does not exist must be
    // tolerated, and the languages are given in order of preference.
    win32::MimeDatabase Open(std::vector<std::string> languages) {
        return win32::MimeDatabase(
            {(root_ / "user").string(), (root_ / "system").string(), (root_ / "missing").string()},
            std::move(languages));
    }
    fs::path root_;
};

TEST_F(SmallDatabase, PatternsFollowWeightLengthCaseAndOrder) {
    const win32::MimeDatabase db = Open({"C"});
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"file.both", "text/x-heavy"},         // the heavier pattern
        {"file.tar.gz", "application/x-tgz"},  // the longer suffix
        {"file.gz", "application/x-gz"},
        {"file.same", "text/x-a"},   // equal: the first by name
        {"file.c", "text/x-lower"},  // not the case-sensitive "*.C"
        {"file.C", "text/x-lower"},  // both match: the first by name
        {"FILE.OWN", "text/x-own"},  // from the first folder
        {"Makefile", "text/x-literal"},
        {"file.7", "text/x-numbered"},  // a pattern with a character class
        {"file.none", ""},
        {"file", ""},
    };
    // An empty expected type means no pattern matched the name.
    for (const auto& c : cases) EXPECT_EQ(db.TypeOfFileName(c.name), c.type) << c.name;
}

TEST_F(SmallDatabase, TypesAliasesDescriptionsAndIcons) {
    // de_CH has no exact comment, so the lookup falls back to its language part, de.
    const win32::MimeDatabase db = Open({"de_CH", "C"});
    EXPECT_EQ(db.Canonical("text/x-old"), "text/x-heavy");
    EXPECT_EQ(db.Canonical("text/x-own"), "text/x-own");
    EXPECT_EQ(db.Canonical("no/such-type"), "");
    EXPECT_EQ(db.Comment("text/x-heavy"), "schwerer Text");  // "de" for "de_CH"
    EXPECT_EQ(Open({"pt_BR"}).Comment("text/x-heavy"), "texto pesado");
    // fr has no comment, so C picks the unmarked one, decoded.
    EXPECT_EQ(Open({"fr", "C"}).Comment("text/x-heavy"), "heavy & \xE4\xB8\xAD text");
    // With no description, the type's own name is returned, both when its XML has no comment and
    // when it has no XML at all.
    EXPECT_EQ(db.Comment("text/x-light"), "text/x-light");  // no description: the name
    EXPECT_EQ(db.Comment("text/x-a"), "text/x-a");          // no file at all
    EXPECT_EQ(db.IconName("text/x-heavy"), "heavy-icon");
    // Without an icon line, the name is derived by turning the slash into a dash.
    EXPECT_EQ(db.IconName("text/x-light"), "text-x-light");
}

// The wanted languages first, then the unmarked comment, then the English
// one; a user whose language is the database's own reads the English one
// before the unmarked one.
TEST_F(SmallDatabase, DescriptionsOfMarkedLanguages) {
    const struct {
        std::vector<std::string> languages;
        const char* type;
        const char* comment;
    } cases[] = {
        {{"C"}, "text/x-english", "English text"},
        {{"de_CH", "C"}, "text/x-english", "English text"},
        {{"fr_FR", "C"}, "text/x-marked", "texte marqu\u00e9"},
        {{"de", "C"}, "text/x-marked", "marked text"},
        {{"C"}, "text/x-both", "English both"},
        {{"de", "C"}, "text/x-both", "texto sin marca"},
        {{"en_GB", "C"}, "text/x-both", "English both"},
        {{"C"}, "text/x-heavy", "heavy & \xE4\xB8\xAD text"},
    };
    // A new database is opened for each language list, so nothing carries over between cases.
    for (const auto& c : cases)
        EXPECT_EQ(Open(c.languages).Comment(c.type), c.comment)
            << c.type << " in " << c.languages.front();
}

TEST(MimeLanguages, FromTheEnvironment) {
    // The four locale variables are saved and cleared first and restored at the end, leaving the
    // environment as it was.
    const char* keep[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : keep) {
        const char* v = std::getenv(name);
        if (v) saved.emplace_back(name, v);
        unsetenv(name);
    }
    // The codeset after the dot and the modifier after @ are dropped, and C is appended last.
    setenv("LANG", "de_CH.UTF-8@euro", 1);
    EXPECT_EQ(win32::MimeLanguagesOfEnvironment(), (std::vector<std::string>{"de_CH", "C"}));
    // LC_ALL outranks LANG, and an en_US locale yields only C.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(win32::MimeLanguagesOfEnvironment(), (std::vector<std::string>{"C"}));
    // LANGUAGE outranks both and is a colon-separated list whose order is kept.
    setenv("LANGUAGE", "pt_BR:fr", 1);
    EXPECT_EQ(win32::MimeLanguagesOfEnvironment(), (std::vector<std::string>{"pt_BR", "fr", "C"}));
    for (const char* name : keep) unsetenv(name);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
