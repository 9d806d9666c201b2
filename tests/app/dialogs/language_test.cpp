// Translation of forms from a language file, the writing of their texts into
// one, and the log of missing texts.
#include <memory>

#include "app/dialogs/language_watcher.h"
#include "platform/win32/win32.h"
#include "tests/support/app/dialogs_fixture.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

using testsupport::ReadText;
using testsupport::WriteText;

// Creates a component owned by the form and names it. The requires-expression sets Caption only
// for classes that have one, so list views, combo boxes and edits are built by the same helper and
// the caption argument is ignored for them.
template <class C>
C* Add(TComponent* form, const char* name, const char* caption = "") {
    auto* c = new C(form);
    c->Name = name;
    if constexpr (requires { c->Caption = caption; }) c->Caption = caption;
    return c;
}

// A label class of the program's own: derived classes are not translated.
class TMyLabel : public TsLabel {
public:
    using TsLabel::TsLabel;
    // Returning its own class name keeps this label out of the watcher's class table, although it
    // behaves as a TsLabel in every other respect.
    AnsiString ClassName() const override { return "TMyLabel"; }
};

// Forms owned by an application object in the program's order: the main
// window (0), an unnamed component, the About box (1) and a dialog (2).
class Forms {
public:
    // Creation order gives the section numbers in the language file, as Form6 in a later test
    // shows by taking section 3, so new forms must be created after these three.
    Forms() : app(std::make_unique<TComponent>(nullptr)) {
        main = Add<TForm>(app.get(), "Form1", "Main window");
        Add<TMenuItem>(main, "F1", "File");
        new TComponent(app.get());
        about = Add<TForm>(app.get(), "Form2", "About ...");
        Add<TsLabel>(about, "sLabel1", "Karvo");
        dialog = Add<TForm>(app.get(), "Form5", "Options");
        BuildDialog();
    }

    // One component for each case the watcher treats differently: separators, hidden items, Tag
    // 10, the two tool button styles, a derived class, a class outside the table, and the
    // list-like controls whose texts are keyed by index.
    void BuildDialog() {
        Add<TMenuItem>(dialog, "L1", "Language");
        Add<TMenuItem>(dialog, "N1", "-");
        Add<TMenuItem>(dialog, "Hidden1", "Hidden")->Visible = false;
        // Tag 10 marks a component whose text is neither written nor translated; the write and
        // translate tests check this for this item and for sLabel3.
        Add<TMenuItem>(dialog, "English1", "English")->Tag = 10;
        auto* tool = Add<TToolButton>(dialog, "ToolButton1", "Scan");
        tool->Hint = "Start a scan";
        // Separator-style buttons are skipped together with their hints, while divider-style
        // buttons keep their caption in the file.
        Add<TToolButton>(dialog, "Sep1", "s")->Style = tbsSeparator;
        Add<TToolButton>(dialog, "Div1", "d")->Style = tbsDivider;
        Add<TsLabel>(dialog, "sLabel1", "Name:");
        Add<TLabel>(dialog, "Label2", "Plain");
        Add<TsLabel>(dialog, "sLabel3", "file.txt")->Tag = 10;
        Add<TsLabel>(dialog, "sLabel4", "Hidden label")->Visible = false;
        Add<TMyLabel>(dialog, "MyLabel1", "Own");
        Add<TsButton>(dialog, "sButton1", "OK");
        Add<TButton>(dialog, "Button2", "Plain button");
        auto* list = Add<TsListView>(dialog, "Files");
        for (const char* title : {"Name", "Size", "Type"}) list->Columns->Add()->Caption = title;
        auto* combo = Add<TsComboBox>(dialog, "sComboBox1");
        combo->Items->Add("% of drive size");
        combo->Items->Add("sector");
        auto* pages = Add<TsPageControl>(dialog, "sPageControl1");
        for (const char* caption : {"General", "NTFS"}) {
            // The tab sheets are unnamed and attached through PageControl, so their captions are
            // keyed as Page0 and Page1 under the page control's key.
            auto* page = new TsTabSheet(dialog);
            page->Caption = caption;
            page->PageControl = pages;
        }
        auto* lines = Add<TsListBox>(dialog, "sListBox2");
        lines->Items->Add("one");
        Add<TsCheckBox>(dialog, "sCheckBox1", "Check");
        Add<TsWebLabel>(dialog, "sWebLabel1", "www");
        Add<TsGroupBox>(dialog, "sGroupBox1", "Group");
        Add<TsRadioButton>(dialog, "sRadioButton1", "Radio");
        Add<TsEdit>(dialog, "sEdit1")->Text = "typed";
    }

    template <class C>
    C* Find(TForm* form, const char* name) {
        // static_cast does no check, so the caller must name the component's real class; a name
        // that is not found gives a null pointer.
        return static_cast<C*>(form->FindComponent(name));
    }

    std::unique_ptr<TComponent> app;
    // These point into components owned through app and stay valid as long as app does.
    TForm *main, *about, *dialog;
};

// "<absent>" as the default lets a test tell a missing key from an empty value; values longer than
// the 699 characters the buffer holds come back cut short.
std::string IniValue(const dlgtest::fs::path& file, const char* section, const char* key) {
    char buffer[700];
    GetPrivateProfileStringA(section, key, "<absent>", buffer, sizeof buffer,
                             file.string().c_str());
    return buffer;
}

void SetIniValue(const dlgtest::fs::path& file, const char* section, const char* key,
                 const char* value) {
    // A null value makes WritePrivateProfileStringA delete the key, which is how a test removes
    // one text from a written file.
    ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, file.string().c_str()));
}

// Each test gets its own forms and watcher; forms is built before SetUp runs, so the application
// object already exists when the watcher is bound to it.
class Language : public dlgtest::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Every watcher call in these tests walks the forms owned by this object, so the binding
        // must come before any of them.
        watcher.ApplicationObject = forms.app.get();
    }
    dlgtest::fs::path LanguageFile(const char* name = "English") const {
        return folder / "Languages" / (std::string(name) + ".txt");
    }
    // The log sits in the program folder, which the base set-up empties, so each test starts
    // without one.
    std::string Log() const { return ReadText(folder / kLanguageErrorLog); }
    bool HasLog() const { return dlgtest::fs::exists(folder / kLanguageErrorLog); }

    Forms forms;
    TLanguageWatcher watcher;
};

// A key is "0x" followed by each byte of the component name as two upper-case hex digits: "L1"
// gives 0x4C and 0x31, so "0x4C31".
TEST(LanguageKey, IsTheNameInHexadecimal) {
    TComponent item(nullptr);
    TLanguageWatcher watcher;
    item.Name = "L1";
    EXPECT_EQ(watcher.MakeKey(&item), "0x4C31");
    item.Name = "sButton1";
    EXPECT_EQ(watcher.MakeKey(&item), "0x73427574746F6E31");
    // MakeKey also leaves the last name it encoded in KeyName.
    EXPECT_EQ(watcher.KeyName, "sButton1");
}

TEST(LanguageKey, ShortStringOfTheClassLibrary) {
    // The first byte is the length: six characters are read, giving "TForm1", and the trailing 'x'
    // is ignored.
    const unsigned char name[] = {6, 'T', 'F', 'o', 'r', 'm', '1', 'x'};
    EXPECT_EQ(ShortStringToAnsi(name), "TForm1");
    EXPECT_EQ(ShortStringToAnsi(nullptr), "");
}

// Writing keeps the file's other sections. It writes the main window's texts under [0] but not its
// caption, leaves the About box out entirely, and writes the dialog's caption and texts under [2].
TEST_F(Language, WritesEveryTextOfEveryFormButTheAboutBox) {
    const auto file = LanguageFile();
    WriteText(file, "[Strings]\n57=Fifty-seven\n");
    ASSERT_TRUE(watcher.WriteLanguageFile("English"));

    EXPECT_EQ(IniValue(file, "Strings", "57"), "Fifty-seven");
    EXPECT_EQ(IniValue(file, "0", "FormCaption"), "<absent>");
    EXPECT_EQ(IniValue(file, "0", "0x4631"), "File");
    // No "[1]" header appears anywhere, not merely no keys under it.
    EXPECT_EQ(ReadText(file).find("[1]"), std::string::npos);
    EXPECT_EQ(IniValue(file, "2", "FormCaption"), "Options");

    struct Case {
        const char* key;
        const char* value;
    };
    // Each key is the dialog component's hex name, with Hint, ColumnN, ItemN, PageN or LineN
    // appended for the texts a component holds besides its caption.
    const Case cases[] = {
        {"0x4C31", "Language"},
        {"0x4E31", "<absent>"},              // separator
        {"0x48696464656E31", "<absent>"},    // invisible menu item
        {"0x456E676C69736831", "<absent>"},  // Tag 10
        {"0x546F6F6C427574746F6E31", "Scan"},
        {"0x546F6F6C427574746F6E31Hint", "Start a scan"},
        {"0x53657031", "<absent>"},  // separator button
        {"0x44697631", "d"},         // divider button
        {"0x53657031Hint", "<absent>"},
        {"0x734C6162656C31", "Name:"},
        {"0x4C6162656C32", "Plain"},
        {"0x734C6162656C33", "<absent>"},    // Tag 10
        {"0x734C6162656C34", "<absent>"},    // invisible label
        {"0x4D794C6162656C31", "<absent>"},  // derived class
        {"0x73427574746F6E31", "OK"},
        {"0x427574746F6E32", "<absent>"},  // TButton is not in the table
        {"0x46696C6573Column0", "Name"},
        {"0x46696C6573Column1", "Size"},
        {"0x46696C6573Column2", "Type"},
        {"0x46696C6573Column3", "<absent>"},
        {"0x73436F6D626F426F7831Item0", "% of drive size"},
        {"0x73436F6D626F426F7831Item1", "sector"},
        {"0x7350616765436F6E74726F6C31Page0", "General"},
        {"0x7350616765436F6E74726F6C31Page1", "NTFS"},
        {"0x734C697374426F7832Line0", "one"},
        {"0x73436865636B426F7831", "Check"},
        {"0x735765624C6162656C31", "www"},
        {"0x7347726F7570426F7831", "Group"},
        {"0x73526164696F427574746F6E31", "Radio"},
        {"0x734564697431", "<absent>"},  // edits keep their texts
    };
    // Streaming the key names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(IniValue(file, "2", c.key), c.value) << c.key;
}

TEST_F(Language, TranslatesByComponentNameAndClass) {
    WriteSettings("UI.Language.CurrentLanguage=Deutsch\n");
    const auto file = LanguageFile("Deutsch");
    // The file holds every text the watcher reads, plus a filled [1] section, so the test can
    // check that the About box stays untranslated. The entries for N1, English1 and sLabel3 are
    // there to show that these components are ignored even when a translation exists.
    WriteText(
        file,
        "[0]\nFormCaption=Hauptfenster\n0x4631=Datei\n"
        "[1]\nFormCaption=Uber\n0x734C6162656C31=Nein\n"
        "[2]\nFormCaption=Optionen\n0x4C31=Sprache\n0x546F6F6C427574746F6E31=Suche\n"
        "0x546F6F6C427574746F6E31Hint=Eine_Suche^starten\n0x44697631=Teiler\n0x44697631Hint=T\n"
        "0x734C6162656C31=_Name:_\n0x4C6162656C32=Schlicht\n0x73427574746F6E31=Gut\n"
        "0x46696C6573Column0=Name\n0x46696C6573Column1=Grosse\n0x46696C6573Column2=Typ\n"
        "0x73436F6D626F426F7831Item0=%\n0x73436F6D626F426F7831Item1=Sektor\n"
        "0x7350616765436F6E74726F6C31Page0=Allgemein\n0x7350616765436F6E74726F6C31Page1=NTFS\n"
        "0x734C697374426F7832Line0=eins\n0x73436865636B426F7831=Prufen\n0x735765624C6162656C31="
        "Netz\n"
        "0x7347726F7570426F7831=Gruppe\n0x73526164696F427574746F6E31=Knopf\n"
        "0x4E31=Trenner\n0x456E676C69736831=Englisch\n0x734C6162656C33=Datei\n");
    // The language comes from Settings.ini: "Deutsch" selects Languages/Deutsch.txt.
    watcher.TranslateForms();

    TForm* d = forms.dialog;
    EXPECT_EQ(forms.main->Caption, "Main window");  // the main window's caption is never read
    EXPECT_EQ(forms.Find<TMenuItem>(forms.main, "F1")->Caption, "Datei");
    EXPECT_EQ(forms.about->Caption, "About ...");
    EXPECT_EQ(forms.Find<TsLabel>(forms.about, "sLabel1")->Caption, "Karvo");
    EXPECT_EQ(d->Caption, "Optionen");
    EXPECT_EQ(forms.Find<TMenuItem>(d, "L1")->Caption, "Sprache");
    EXPECT_EQ(forms.Find<TMenuItem>(d, "N1")->Caption, "-");
    EXPECT_EQ(forms.Find<TMenuItem>(d, "English1")->Caption, "English");
    // An underscore in a value is read as a space and "^" as the line break "\r\n".
    EXPECT_EQ(forms.Find<TToolButton>(d, "ToolButton1")->Hint, "Eine Suche\r\nstarten");
    EXPECT_EQ(forms.Find<TToolButton>(d, "Div1")->Caption, "Teiler");
    // The leading and trailing underscores become the spaces around the text.
    EXPECT_EQ(forms.Find<TsLabel>(d, "sLabel1")->Caption, " Name: ");
    EXPECT_EQ(forms.Find<TLabel>(d, "Label2")->Caption, "Schlicht");
    EXPECT_EQ(forms.Find<TsLabel>(d, "sLabel3")->Caption, "file.txt");
    EXPECT_EQ(forms.Find<TsButton>(d, "sButton1")->Caption, "Gut");
    EXPECT_EQ(forms.Find<TsListView>(d, "Files")->Columns->Items[1]->Caption, "Grosse");
    EXPECT_EQ(forms.Find<TsComboBox>(d, "sComboBox1")->Items->Strings[1], "Sektor");
    EXPECT_EQ(forms.Find<TsPageControl>(d, "sPageControl1")->Pages[0]->Caption, "Allgemein");
    EXPECT_EQ(forms.Find<TsListBox>(d, "sListBox2")->Items->Strings[0], "eins");
    EXPECT_EQ(forms.Find<TsRadioButton>(d, "sRadioButton1")->Caption, "Knopf");
    EXPECT_EQ(forms.Find<TsEdit>(d, "sEdit1")->Text(), "typed");
    // Every text that is read is in the file; the skipped ones are never asked for.
    EXPECT_FALSE(HasLog()) << Log();
}

// The cases trace how ReadString resolves a value. "?" and absent keys give the default and are
// logged. "<Section:Key>" is replaced by that key's value, and chains of references are followed.
// A reference to itself, a loop or a missing key falls back to the default and is logged. Text
// without a colon or a closing ">" stays literal. An empty value is returned as it is, without a
// log entry.
TEST_F(Language, SpecialShapesOfAValue) {
    WriteSettings("UI.Language.CurrentLanguage=English\n");
    const auto file = LanguageFile();
    WriteText(file,
              "[Strings]\n57=Line^two\n58=<Strings:57>\n59=<Strings:58>\n"
              "[2]\nmissing=?\nescaped=_<none>\nref=<Strings:57>\nchain=<Strings:59>\nbreaks=A^B\n"
              "blanks=_Name_\nself=<2:self>\nloopA=<2:loopB>\nloopB=<2:loopA>\nnocolon=<abc>\n"
              "noclose=<2:abc\ngone=<2:nothere>\nempty=\n");
    // Points the watcher at the file directly, so ReadString can be called without a translation
    // pass.
    watcher.LanguageFile.SetFileName(file.string().c_str());
    struct Case {
        const char* key;
        const char* expected;
        bool logged;
    };
    // "chain" goes from 59 to 58 to 57 and still ends in the converted line break. In "escaped",
    // the underscore before "<" stops the reference from being resolved and is dropped instead of
    // becoming a space.
    const Case cases[] = {
        {"missing", "dflt", true},     {"escaped", "<none>", false},
        {"ref", "Line\r\ntwo", false}, {"chain", "Line\r\ntwo", false},
        {"breaks", "A\r\nB", false},   {"blanks", " Name ", false},
        {"self", "dflt", true},        {"loopA", "dflt", true},
        {"nocolon", "<abc>", false},   {"noclose", "<2:abc", false},
        {"gone", "dflt", true},        {"absent", "dflt", true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        // Removing the log before each case lets HasLog tell whether this single read logged.
        std::filesystem::remove(folder / kLanguageErrorLog);
        EXPECT_EQ(watcher.ReadString("2", c.key, "n", "TX", "dflt"), c.expected) << c.key;
        EXPECT_EQ(HasLog(), c.logged) << c.key;
    }
}

// A form without a section still has its caption replaced, by "?", while its buttons keep their
// texts. Each missed text gets a log entry naming its default, the language file, and the section
// and key.
TEST_F(Language, MissingSectionCaptionsTheFormWithAQuestionMarkAndLogsEachText) {
    WriteSettings("UI.Language.CurrentLanguage=Deutsch\n");
    // Owned by the application after the three forms, so it takes section 3.
    auto* d = new TForm(forms.app.get());
    d->Name = "Form6";
    d->Caption = "Change File Size";
    Add<TsButton>(d, "sButton1", "Change");
    Add<TsButton>(d, "sButton2", "Cancel");
    WriteText(LanguageFile("Deutsch"), "[Strings]\n1=x\n");
    watcher.TranslateForms();

    EXPECT_EQ(d->Caption, "?");
    EXPECT_EQ(forms.Find<TsButton>(d, "sButton1")->Caption, "Change");
    const std::string log = Log();
    // Forty dashes separate the heading from the entries and close each entry.
    const std::string rule(40, '-');
    // rfind at position 0 is a prefix test. The log starts with the heading, a rule and the main
    // window's "File" item, the first text read.
    EXPECT_EQ(log.rfind("Language errors:\r\n" + rule + "\r\nDefault     \"File\"\r\n", 0), 0u)
        << log;
    EXPECT_NE(log.find("\r\nDefault     \"?\"\r\nFile        Languages/Deutsch.txt\r\n"
                       "Missed Key  [3]  FormCaption\r\n" +
                       rule),
              std::string::npos);
    EXPECT_NE(log.find("\r\nDefault     \"Change\"\r\nFile        Languages/Deutsch.txt\r\n"
                       "Missed Key  [3]  0x73427574746F6E31\r\n" +
                       rule),
              std::string::npos)
        << log;
    // Without the rule file, no entry names its component.
    EXPECT_EQ(log.find("Component"), std::string::npos);
    // Every form but the main window, the About box: its caption and its texts.
    size_t entries = 0;
    // Counts the entries by their "Missed Key" lines, starting each search one character past the
    // previous match.
    for (size_t at = log.find("Missed Key"); at != std::string::npos;
         at = log.find("Missed Key", at + 1))
        ++entries;
    // The dialog and Form6 together read more than twenty texts, so a pass that stopped early
    // would fall short.
    EXPECT_GT(entries, 20u);
    // The last entry's closing rule ends the log without a line break.
    EXPECT_NE(log.back(), '\n');
}

// With the rule file present, each entry also names its component and class; the entry for the
// form caption carries the default "?".
TEST_F(Language, RuleFileNamesTheComponentOfEachEntry) {
    WriteSettings("UI.Language.CurrentLanguage=Deutsch\n");
    // An empty file is enough to switch the component lines on.
    WriteText(folder / kAllowEditSettingsRule, "");
    WriteText(LanguageFile("Deutsch"), "[2]\n0x4C31=Sprache\n");
    watcher.TranslateForms();
    const std::string log = Log();
    EXPECT_NE(log.find("\r\nComponent   FORM2 (TForm)\r\nDefault     \"?\"\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\r\nComponent   sButton1 (TsButton)\r\nDefault     \"OK\"\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("Missed Key  [2]  FormCaption"), std::string::npos);
}

// Neither the two mode words, a language without a file, a name with a path nor an empty setting
// translates anything, even though English.txt exists and would change the caption; no log is
// written either.
TEST_F(Language, NoFileOrADeveloperModeChangesNothing) {
    WriteText(LanguageFile(), "[2]\nFormCaption=Optionen\n");
    for (const char* value : {"DISABLED", "UPDATE", "Klingon", "../Languages/English", ""}) {
        WriteSettings(std::string("UI.Language.CurrentLanguage=") + value + "\n");
        watcher.TranslateForms();
        EXPECT_EQ(forms.dialog->Caption, "Options") << value;
        EXPECT_FALSE(HasLog()) << value;
    }
}

// With no WriteSettings call, Settings.ini does not exist and the language falls back to English,
// unlike the empty value in the previous test.
TEST_F(Language, AbsentSettingReadsEnglish) {
    WriteText(LanguageFile(), "[0]\n0x4631=Datei\n[2]\nFormCaption=Optionen\n");
    watcher.TranslateForms();
    EXPECT_EQ(forms.dialog->Caption, "Optionen");
    EXPECT_EQ(forms.Find<TMenuItem>(forms.main, "F1")->Caption, "Datei");
}

// A caption with spaces at both ends and a line break is written so that reading it back restores
// it exactly; the dialog caption returns to the written "Options".
TEST_F(Language, WrittenFileReadsBackAsWritten) {
    WriteSettings("UI.Language.CurrentLanguage=English\n");
    auto* label = forms.Find<TsLabel>(forms.dialog, "sLabel1");
    label->Caption = " Two\r\nlines ";
    ASSERT_TRUE(watcher.WriteLanguageFile("English"));
    label->Caption = "changed";
    forms.dialog->Caption = "changed";
    watcher.TranslateForms();
    EXPECT_EQ(label->Caption, " Two\r\nlines ");
    EXPECT_EQ(forms.dialog->Caption, "Options");
    EXPECT_FALSE(HasLog()) << Log();
}

// Names with a parent step, either kind of slash, or nothing at all are refused before anything is
// written, whether beside Settings.ini or in Languages.
TEST_F(Language, NameThatIsNoPlainFileNameIsRefused) {
    for (const char* name : {"../Settings", "a/b", "a\\b", ""}) {
        EXPECT_FALSE(watcher.WriteLanguageFile(name)) << name;
    }
    EXPECT_FALSE(dlgtest::fs::exists(folder / "Settings.txt"));
    EXPECT_TRUE(dlgtest::fs::is_empty(folder / "Languages"));
}

// Writing into a missing folder still reports success and does not create the folder, so the texts
// are lost.
TEST_F(Language, MissingLanguagesFolderLosesTheWritesQuietly) {
    dlgtest::fs::remove_all(folder / "Languages");
    EXPECT_TRUE(watcher.WriteLanguageFile("English"));
    EXPECT_FALSE(dlgtest::fs::exists(folder / "Languages"));
}

// ApplyLanguageToForms rebuilds the log and returns true only when texts were missing. In that
// case it opens the new log in the text editor through the launcher.
TEST_F(Language, ApplyingRebuildsTheLogAndOpensItWhenTextsAreMissing) {
    WriteSettings("UI.Language.CurrentLanguage=English\n");
    WriteText(folder / kLanguageErrorLog, "old entries");
    ASSERT_TRUE(watcher.WriteLanguageFile("English"));
    EXPECT_FALSE(ApplyLanguageToForms(watcher));
    EXPECT_FALSE(HasLog());
    EXPECT_TRUE(launched.empty());

    // Removing one key from the complete file leaves exactly one text missing.
    SetIniValue(LanguageFile(), "2", "0x4C31", nullptr);
    EXPECT_TRUE(ApplyLanguageToForms(watcher));
    // The old entries are gone: the log is rebuilt, not appended to.
    EXPECT_EQ(Log().find("old entries"), std::string::npos);
    EXPECT_NE(Log().find("Missed Key  [2]  0x4C31"), std::string::npos);
    ASSERT_EQ(OpenedFiles().size(), 1u);
    EXPECT_EQ(OpenedFiles()[0], (folder / kLanguageErrorLog).string());
}

// The shipped English file holds only the numbered texts; its form sections
// are written on first use and every numbered text stays.
TEST_F(Language, ShippedEnglishFileGainsItsFormSections) {
    // Needs TROVEX_SOURCE_DIR to point at the source tree; without it the test fails rather than
    // being skipped.
    const auto shipped = dlgtest::fs::path(testsupport::Env("TROVEX_SOURCE_DIR")) /
                         "core/tavro/text/data/Languages/English.txt";
    ASSERT_TRUE(dlgtest::fs::exists(shipped)) << shipped;
    dlgtest::fs::copy_file(shipped, LanguageFile());
    const std::string before = ReadText(LanguageFile());
    ASSERT_TRUE(watcher.WriteLanguageFile("English"));
    const std::string after = ReadText(LanguageFile());
    EXPECT_EQ(after.find("[1]"), std::string::npos);
    EXPECT_NE(after.find("[0]"), std::string::npos);
    EXPECT_EQ(IniValue(LanguageFile(), "2", "FormCaption"), "Options");
    EXPECT_EQ(IniValue(LanguageFile(), "2", "0x4C31"), "Language");
    // The shipped content stays unchanged at the start of the file, and the form sections follow
    // it.
    EXPECT_EQ(after.rfind(before, 0), 0u);
    EXPECT_GT(after.size(), before.size());
}

// The first pass of a watcher completes an English file that has no form sections and leaves its
// numbered texts in place.
TEST_F(Language, FirstPassCompletesAnEnglishFileWithoutFormSections) {
    WriteSettings("UI.Language.CurrentLanguage=English\n");
    WriteText(LanguageFile(), "[Strings]\n0=Lost files\n");
    watcher.TranslateForms();
    EXPECT_EQ(IniValue(LanguageFile(), "2", "FormCaption"), "Options");
    EXPECT_EQ(IniValue(LanguageFile(), "Strings", "0"), "Lost files");
    EXPECT_EQ(forms.dialog->Caption, "Options");
    EXPECT_FALSE(HasLog()) << Log();

    // Later passes of the run never write: the forms may hold another
    // language's texts by then. Another language is never completed.
    WriteText(LanguageFile(), "[Strings]\n0=Lost files\n");
    // The same watcher's second pass reads the file as it is, so the dialog gets the "?" caption
    // of a missing section.
    watcher.TranslateForms();
    EXPECT_EQ(IniValue(LanguageFile(), "2", "FormCaption"), "<absent>");
    EXPECT_EQ(forms.dialog->Caption, "?");
    // A new watcher counts as a first pass again, so choosing Deutsch shows that only English is
    // completed.
    TLanguageWatcher fresh;
    fresh.ApplicationObject = forms.app.get();
    WriteSettings("UI.Language.CurrentLanguage=Deutsch\n");
    WriteText(LanguageFile("Deutsch"), "[Strings]\n0=Verlorene Dateien\n");
    fresh.TranslateForms();
    EXPECT_EQ(IniValue(LanguageFile("Deutsch"), "2", "FormCaption"), "<absent>");
}

}  // namespace
