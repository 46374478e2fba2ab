// Item comparators extracted as gettext PO files and written back from them: encodings, the
// entries' contexts, empty, fuzzy and moved entries, refusals, and the files as other tools
// (msgfmt, polib, Translate Toolkit) see them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/core/BatchRun.h"
#include "app/core/InsertHandlers.h"
#include "app/core/SourceList.h"
#include "formats/FormatHandlers.h"
#include "formats/PoFile.h"
#include "formats/TranslationEdits.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::string_literals;

// Runs a shell command; returns its exit status and collects its standard output.
int Shell(const std::string& Command, std::string* Output = nullptr) {
  FILE* Pipe = ::popen((Command + " 2>&1").c_str(), "r");
  if (!Pipe) return -1;
  char Chunk[4096];
  std::string Text;
  for (std::size_t N; (N = std::fread(Chunk, 1, sizeof Chunk, Pipe)) > 0;) Text.append(Chunk, N);
  int Status = ::pclose(Pipe);
  if (Output) *Output = Text;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

bool HaveTool(const std::string& Name) { return Shell("command -v " + Name + " >/dev/null") == 0; }

// The Debian python that carries polib (a python earlier on PATH may not).
std::string PythonWithPolib() {
  for (const char* Python : {"/usr/bin/python3", "python3"})
    if (Shell(std::string(Python) + " -c 'import polib'") == 0) return Python;
  return {};
}

std::string Quote(const std::string& Path) { return "'" + Path + "'"; }

// Edits a PO file as a translator's tool would leave it, by the entry's "#:" reference line.
// Entries are separated by blank lines, so an entry's msgstr runs from its "msgstr " to the
// next one.
void SetTranslation(std::string& Po, int Line, const std::string& Text, bool Fuzzy = false) {
  std::string Key = ".ref:" + std::to_string(Line) + "\n";  // game.ref or second.ref
  std::size_t At = Po.find(Key);
  ASSERT_NE(At, std::string::npos) << "no entry for line " << Line;
  std::size_t Str = Po.find("\nmsgstr ", At) + 1;
  std::size_t End = Po.find("\n\n", Str);
  if (End == std::string::npos) End = Po.size() - 1;
  Po.replace(Str, End - Str, "msgstr \"" + Text + "\"");
  if (Fuzzy) Po.insert(At + Key.size(), "#, fuzzy\n");
}

// The PO file as extractions wrote it before the contexts named occurrences: no
// X-Brindlecast-Contexts field, and every entry's msgctxt its "#:" line.
std::string OldLayout(const std::string& Po) {
  std::string Out, Line, Reference;
  for (std::size_t At = 0; At < Po.size();) {
    std::size_t End = Po.find('\n', At);
    End = End == std::string::npos ? Po.size() : End + 1;
    Line = Po.substr(At, End - At);
    At = End;
    if (Line.rfind("\"X-Brindlecast-Contexts:", 0) == 0 || Line.rfind("msgctxt ", 0) == 0) continue;
    if (Line.rfind("# msgctxt ", 0) == 0)
      Line = "# msgctxt is the text's line in the reference file; keep it as it is.\n";
    if (Line.rfind("#: game.ref:", 0) == 0) Reference = Line.substr(12, Line.size() - 13);
    if (Line.rfind("msgid ", 0) == 0 && !Reference.empty())
      Out += "msgctxt \"" + Reference + "\"\n";
    if (Line == "\n") Reference.clear();
    Out += Line;
  }
  return Out;
}

class ItemComparatorPoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OutDir = Temp.Path("out");
    ASSERT_TRUE(ForceDirectories(OutDir));
    View.ChosenDir = OutDir;
    Run.OutputDir = OutDir;
  }

  std::string Write(const std::string& Name, const std::string& Bytes) {
    std::string Path = Temp.Path(Name);
    WriteWholeFile(Path, Bytes);
    return Path;
  }
  std::string MakeComparator(const std::string& Reference, const std::string& Translation) {
    Write("game.ref", Reference);
    Write("game.tr", Translation);
    return Write("game.itm", Temp.Path("game.ref") + "\r\n" + Temp.Path("game.tr") + "\r\n");
  }
  // Extracts as PO with the given encoding; returns the PO file's path.
  std::string ExtractPo(const std::string& Itm, const std::string& Encoding = "") {
    Run.Options.TextFormat = tfPo;
    Run.Options.Encoding = Encoding;
    Run.ResultList.Clear();
    Run.NamesInRun.clear();
    ExtractItemComparator(Run, Itm);
    EXPECT_EQ(Run.ResultList.Count(), 1);
    return Run.ResultList.Count() == 1 ? Run.ResultList[0] : std::string();
  }
  int Insert(const std::string& Itm, const std::string& Entry) {
    Run.ReplayList.Clear();
    Run.ReplayList.Add("ITM");
    Run.ReplayList.Add(Entry);
    Run.TargetPath = Itm;
    Run.TargetStream = std::make_unique<TFileStream>(Itm, fmOpenReadWriteExclusive);
    return InsertItemComparator(Run, 1);
  }
  std::string Translation() const { return ReadWholeFile(Temp.Path("game.tr")); }
  std::string AllResults() const {
    std::string Out;
    for (const std::string& Line : View.Results) Out += Line + "\n";
    return Out;
  }

  TTempDir Temp;
  std::string OutDir;
  TRecordingView View;
  TRunContext Run{View};
};

// Extract to PO, edit some entries, replay: the translation file in the game's encoding,
// compared byte for byte.
struct TRoundTripCase {
  const char* Name;
  std::string Encoding;  // empty: UTF-8 texts
  std::string Reference, Translation;
  std::map<int, std::string> Edits;  // reference line -> new msgstr (UTF-8, PO-quoted)
  std::string Expected;
  std::vector<std::string> InPo;  // what the PO file must hold (UTF-8)
};

TEST_F(ItemComparatorPoTest, EditedEntriesRoundTripInTheGameEncoding) {
  const std::vector<TRoundTripCase> Cases = {
      {"UTF-8 with comments and trailing blanks",
       "",
       "Hello\n;comment\nBye  \n\"Quoted\"\ttab\\\n",
       "Hallo\nkommentar\nTsch\xC3\xBCss  \nx\n",
       {{1, "Gr\xC3\xBC\xC3\x9F dich"}, {3, "Ciao  "}, {4, "\\\"Zitat\\\"\\tTab\\\\"}},
       "Gr\xC3\xBC\xC3\x9F dich\r\nkommentar\r\nCiao  \r\n\"Zitat\"\tTab\\\r\n",
       {"#: game.ref:3\nmsgid \"Bye  \"\nmsgstr \"Tsch\xC3\xBCss  \"", "#: game.ref:4\n",
        "msgid \"\\\"Quoted\\\"\\ttab\\\\\""}},
      {"Shift-JIS",
       "SHIFT_JIS",
       "Start\nExit\nBack\n",
       "\x8a\x4a\x8e\x6e\nexit\n\x96\xdf\x82\xe9\n",
       {{2, "\xE7\xB5\x82\xE4\xBA\x86"}},
       "\x8a\x4a\x8e\x6e\r\n\x8f\x49\x97\xb9\r\n\x96\xdf\x82\xe9\r\n",
       {"msgstr \"\xE9\x96\x8B\xE5\xA7\x8B\"", "X-Brindlecast-Encoding: SHIFT_JIS"}},
      {"CP1252",
       "CP1252",
       "Cafe\nNaive\n",
       "Caf\xe9\nna\xefve\n",
       {{2,
         "na\xC3\xAF"
         "f \xE2\x82\xAC"}},
       "Caf\xe9\r\nna\xef"
       "f \x80\r\n",
       {"msgstr \"Caf\xC3\xA9\"", "X-Brindlecast-Encoding: CP1252", "charset=UTF-8"}},
      {"identical reference texts stay apart",
       "",
       "Yes\nYes\nNo\n",
       "Ja\nJa\nNein\n",
       {{2, "Jawohl"}},
       "Ja\r\nJawohl\r\nNein\r\n",
       {"#: game.ref:1\nmsgid \"Yes\"", "#: game.ref:2\nmsgctxt \"occurrence 2\"\nmsgid \"Yes\""}},
      {"empty reference line and lines past the reference",
       "",
       "a\n\nb\n",
       "1\n2\n3\n4\n",
       {{2, "zwei"}},
       "1\r\nzwei\r\n3\r\n4\r\n",
       {"#: game.ref:2\nmsgctxt \"occurrence 1\"\nmsgid \"\"\nmsgstr \"2\""}},
  };
  for (const TRoundTripCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    View.Results.clear();
    std::string Itm = MakeComparator(Case.Reference, Case.Translation);
    std::string PoPath = ExtractPo(Itm, Case.Encoding);
    EXPECT_EQ(PoPath, OutDir + "/complete.po");
    std::string Po = ReadWholeFile(PoPath);
    for (const std::string& Part : Case.InPo)
      EXPECT_NE(Po.find(Part), std::string::npos) << Part << "\n" << Po;
    for (const auto& [Context, Text] : Case.Edits) SetTranslation(Po, Context, Text);
    WriteWholeFile(PoPath, Po);
    EXPECT_EQ(Insert(Itm, PoPath), 2);
    EXPECT_EQ(Translation(), Case.Expected);
    EXPECT_EQ(AllResults(), "");
  }
}

// An unedited PO file changes nothing; a translation with CR LF everywhere is not even
// rewritten.
TEST_F(ItemComparatorPoTest, UneditedPoFileLeavesTheTranslationAsItWas) {
  std::string Itm = MakeComparator(";c\na\nb \n", "c\r\nA\r\nB \r\nrest\r\n");
  std::string PoPath = ExtractPo(Itm, "CP1252");
  Run.FilesExtracted = 0;
  Insert(Itm, PoPath);
  EXPECT_EQ(Translation(), "c\r\nA\r\nB \r\nrest\r\n");
  EXPECT_EQ(Run.FilesExtracted, 0);
}

// Empty and fuzzy entries and entries whose reference text moved leave their lines; the
// results say how many, and name each moved one.
TEST_F(ItemComparatorPoTest, EmptyFuzzyAndMovedEntriesAreLeft) {
  std::string Itm = MakeComparator("one\ntwo\nthree\nfour\n", "1\n2\n3\n4\n");
  std::string PoPath = ExtractPo(Itm);
  std::string Po = ReadWholeFile(PoPath);
  SetTranslation(Po, 1, "");
  SetTranslation(Po, 2, "ZWEI", true);
  SetTranslation(Po, 3, "DREI");
  SetTranslation(Po, 4, "VIER");
  WriteWholeFile(PoPath, Po);
  // The game's text of line 3 changed since extraction.
  Write("game.ref", "one\ntwo\nthree, now longer\nfour\n");
  Insert(Itm, PoPath);
  EXPECT_EQ(Translation(), "1\r\n2\r\n3\r\nVIER\r\n");
  ASSERT_EQ(View.Results.size(), 2u) << AllResults();
  EXPECT_NE(View.Results[0].find(PoPath + ", line "), std::string::npos) << View.Results[0];
  EXPECT_NE(View.Results[0].find("reference file " + Temp.Path("game.ref") +
                                 " no longer holds the text \"three\""),
            std::string::npos)
      << View.Results[0];
  EXPECT_NE(View.Results[1].find("1 translations taken; left as they were: 1 empty, 1 fuzzy, 1 "
                                 "whose text moved"),
            std::string::npos)
      << View.Results[1];
  // The moved one is work left out (a script sees exit status 1); empty and fuzzy are not.
  EXPECT_EQ(Run.Refusals, 1);
}

// A PO file written before the contexts named occurrences (no X-Brindlecast-Contexts field,
// line numbers as contexts, an entry without one found by its "#:" reference) goes back by
// line number as it always did: equal texts by their own lines, and a line whose text is no
// longer what the entry was made for is named and left.
TEST_F(ItemComparatorPoTest, PoFileOfTheOldLayoutReplaysByLineNumber) {
  const std::string Po =
      "# Texts of item comparator game.itm\n"
      "# msgctxt is the text's line in the reference file; keep it as it is.\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"X-Brindlecast-Encoding: UTF-8\\n\"\n"
      "\n"
      "#: game.ref:2\n"
      "msgctxt \"2\"\n"
      "msgid \"Yes\"\n"
      "msgstr \"Ja\"\n"
      "\n"
      "#: game.ref:3\n"
      "msgctxt \"3\"\n"
      "msgid \"Yes\"\n"
      "msgstr \"Jawohl\"\n"
      "\n"
      "#: game.ref:4\n"
      "msgid \"No\"\n"
      "msgstr \"Nein\"\n";
  struct TCase {
    const char* Name;
    std::string Reference;  // the game's reference file at replay
    std::string Expected;   // its translation file after the replay
    std::string Results;    // "": none
  };
  const std::vector<TCase> Cases = {
      {"as extracted", ";c\nYes\nYes\nNo\n", "c\r\nJa\r\nJawohl\r\nNein\r\n", ""},
      {"text of line 4 changed", ";c\nYes\nYes\nNo way\n", "c\r\nJa\r\nJawohl\r\nNo\r\n",
       "PO file %P, line 19: the text of line 4 of reference file %R changed since extraction "
       "(now \"No way\", was \"No\"); its translation was left as it was\n"
       "PO file %P: 2 translations taken; left as they were: 0 empty, 0 fuzzy, 1 whose text "
       "moved\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    View.Results.clear();
    const std::string Itm = MakeComparator(Case.Reference, "c\nYes\nYes\nNo\n");
    const std::string PoPath = Write("old.po", Po);
    Insert(Itm, PoPath);
    EXPECT_EQ(Translation(), Case.Expected);
    std::string Results = Case.Results;
    for (std::size_t At; (At = Results.find("%P")) != std::string::npos;)
      Results.replace(At, 2, PoPath);
    for (std::size_t At; (At = Results.find("%R")) != std::string::npos;)
      Results.replace(At, 2, Temp.Path("game.ref"));
    EXPECT_EQ(AllResults(), Results);
  }
}

// A game update inserts two lines near the top, drops one text and repeats another. gettext's
// msgmerge of the translated PO file of the old game into an extraction of the new one keeps
// the translation of every text the update left, equal texts by their occurrence, none of
// them fuzzy; msgfmt accepts the result, and its replay puts each translation on the new
// game's line. The dropped text is an obsolete "#~" entry, which the replay ignores.
TEST_F(ItemComparatorPoTest, MsgmergeCarriesTranslationsIntoAGameUpdate) {
  if (!HaveTool("msgmerge") || !HaveTool("msgfmt")) GTEST_SKIP() << "gettext tools missing";
  const std::string Itm = MakeComparator(";Menu\nStart\nOptions\nYes\nNo\nExit\nYes\nGold: %d\n",
                                         ";Menu\nStart\nOptions\nYes\nNo\nExit\nYes\nGold: %d\n");
  const std::string OldPo = ExtractPo(Itm);
  std::string Po = ReadWholeFile(OldPo);
  const std::map<int, std::string> Translated = {
      {2, "Commencer"}, {3, "R\xC3\xA9glages"}, {4, "Oui"},    {5, "Non"},
      {6, "Quitter"},   {7, "Oui !"},           {8, "Or : %d"}};
  for (const auto& [Line, Text] : Translated) SetTranslation(Po, Line, Text);
  WriteWholeFile(OldPo, Po);

  const std::string Update =
      ";Menu\nNew game\nContinue\nStart\nYes\nNo\nExit\nYes\nGold: %d\nStart\n";
  Write("game.ref", Update);
  Write("game.tr", Update);
  Run.OutputDir = Temp.Path("new");
  ASSERT_TRUE(ForceDirectories(Run.OutputDir));
  const std::string NewPo = ExtractPo(Itm);
  const std::string Merged = OutDir + "/merged.po";
  std::string Output;
  ASSERT_EQ(Shell("msgmerge --quiet -o " + Quote(Merged) + " " + Quote(OldPo) + " " + Quote(NewPo),
                  &Output),
            0)
      << Output;
  EXPECT_EQ(Shell("msgfmt --check -o /dev/null " + Quote(Merged), &Output), 0) << Output;

  // Every translation made for v1, by (context, text), as the merged file holds it.
  std::map<std::pair<std::string, std::string>, std::string> Kept;
  for (const TPoEntry& Entry : ReadPoFile(OldPo).Entries)
    if (!Entry.Text.empty() && Entry.Id != "Options") Kept[{Entry.Context, Entry.Id}] = Entry.Text;
  ASSERT_EQ(Kept.size(), Translated.size() - 1);
  for (const TPoEntry& Entry : ReadPoFile(Merged).Entries) {
    const auto Found = Kept.find({Entry.Context, Entry.Id});
    if (Found == Kept.end()) continue;
    EXPECT_EQ(Entry.Text, Found->second) << Entry.Context << " " << Entry.Id;
    EXPECT_FALSE(Entry.Fuzzy) << Entry.Context << " " << Entry.Id;
    Kept.erase(Found);
  }
  EXPECT_TRUE(Kept.empty()) << Kept.begin()->first.second << " was lost";
  EXPECT_NE(ReadWholeFile(Merged).find("#~ msgid \"Options\""), std::string::npos);

  View.Results.clear();
  Insert(Itm, Merged);
  EXPECT_EQ(Translation(),
            ";Menu\r\nNew game\r\nContinue\r\nCommencer\r\nOui\r\nNon\r\nQuitter\r\nOui !\r\n"
            "Or : %d\r\nStart\r\n");
}

// A fuzzy entry as msgmerge writes one, with the text its translation was made for ("#|"):
// msgfmt and polib read it so, our reader gives the previous context and text back, and a
// replay leaves its line as the game has it, the results saying how many were left.
TEST_F(ItemComparatorPoTest, FuzzyEntriesCarryTheirPreviousTextAndAreNotReplayed) {
  if (!HaveTool("msgfmt")) GTEST_SKIP() << "msgfmt not installed";
  const std::string Itm = MakeComparator("Open\nOpen the door\nOpen\n", "O\nD\nO\n");
  TPoWriter Writer;
  Writer.SetHeader({{"Content-Type", "text/plain; charset=UTF-8"},
                    {"X-Brindlecast-Encoding", "UTF-8"},
                    {"X-Brindlecast-Contexts", "occurrence"}},
                   "");
  Writer.Add(std::nullopt, "Open", "Ouvrir", "game.ref", 1);
  const std::size_t Door = Writer.Add(std::nullopt, "Open the door", "Ouvre", "game.ref", 2);
  Writer.MarkFuzzy(Door, std::nullopt, "Open door");
  const std::size_t Second = Writer.Add("occurrence 2"s, "Open", "Ouvert", "game.ref", 3);
  Writer.MarkFuzzy(Second, "occurrence 3"s, "Open");
  Writer.MarkCFormat(Second);
  const std::string PoPath = OutDir + "/fuzzy.po";
  Writer.Save(PoPath);
  const std::string Po = ReadWholeFile(PoPath);
  EXPECT_NE(Po.find("#, fuzzy\n#| msgid \"Open door\"\nmsgid \"Open the door\"\n"),
            std::string::npos)
      << Po;
  EXPECT_NE(Po.find("#, fuzzy, c-format\n#| msgctxt \"occurrence 3\"\n#| msgid \"Open\"\n"
                    "msgctxt \"occurrence 2\"\n"),
            std::string::npos)
      << Po;

  std::string Output;
  EXPECT_EQ(Shell("msgfmt --check --statistics -o /dev/null " + Quote(PoPath), &Output), 0)
      << Output;
  EXPECT_NE(Output.find("1 translated message, 2 fuzzy translations."), std::string::npos)
      << Output;
  const TPoCatalog Catalog = ReadPoFile(PoPath);
  ASSERT_EQ(Catalog.Entries.size(), 3u);
  const TPoEntry& Read = Catalog.Entries[2];
  EXPECT_TRUE(Read.Fuzzy && Read.HasPreviousContext && Read.HasPreviousId);
  EXPECT_EQ(Read.PreviousContext, "occurrence 3");
  EXPECT_EQ(Read.PreviousId, "Open");
  EXPECT_FALSE(Catalog.Entries[0].HasPreviousId || Catalog.Entries[1].HasPreviousContext);
  const std::string Python = PythonWithPolib();
  if (!Python.empty()) {
    const std::string Script = Write(
        "previous.py",
        "import polib, sys\n"
        "for e in polib.pofile(sys.argv[1]):\n"
        "    print(repr((e.msgctxt, e.msgid, e.fuzzy, e.previous_msgctxt, e.previous_msgid)))\n");
    ASSERT_EQ(Shell(Python + " " + Quote(Script) + " " + Quote(PoPath), &Output), 0) << Output;
    EXPECT_EQ(Output,
              "(None, 'Open', False, None, None)\n"
              "(None, 'Open the door', True, None, 'Open door')\n"
              "('occurrence 2', 'Open', True, 'occurrence 3', 'Open')\n");
  }

  EXPECT_EQ(Insert(Itm, PoPath), 2);
  EXPECT_EQ(Translation(), "Ouvrir\r\nD\r\nO\r\n");
  EXPECT_EQ(AllResults(), "PO file " + PoPath +
                              ": 1 translations taken; left as they were: 0 empty, 2 fuzzy, 0 "
                              "whose text moved\n");
}

// Whole-file refusals name the PO file and the entry's line; the translation stays untouched.
struct TPoRefusalCase {
  const char* Name;
  std::string Encoding;
  std::string Reference;
  std::string Find, Replace;  // one text replacement in the extracted PO file
  std::string Mentions;       // in the message, after the PO file's path
  bool Old = true;            // the file in the layout with line-number contexts
};

TEST_F(ItemComparatorPoTest, BadEntriesRefuseTheWholeFile) {
  const std::vector<TPoRefusalCase> Cases = {
      {"context past the reference", "", "a\nb\n", "msgctxt \"2\"", "msgctxt \"9\"",
       ", line 25: the context \"9\" is past the last line"},
      {"context of a comment line", "", "a\n;c\nb\n", "msgctxt \"3\"", "msgctxt \"2\"",
       ", line 26: the context \"2\" is a comment line"},  // below the entry's "#. c"
      {"context that is no number", "", "a\nb\n", "#: game.ref:1\nmsgctxt \"1\"", "msgctxt \"one\"",
       ", line 19: the context \"one\" is not a line number"},
      {"entry without context or reference", "", "a\nb\n", "#: game.ref:1\nmsgctxt \"1\"\n", "",
       ", line 19: the context (none)"},
      {"entry without context, reference to a comment", "", "a\n;c\nb\n",
       "#: game.ref:1\nmsgctxt \"1\"\n", "#: game.ref:2\n",
       ", line 20: the context (none) is a comment"},
      {"two entries for one line", "", "a\nb\n", "msgctxt \"2\"", "msgctxt \"1\"",
       ", line 25: a second entry for line 1"},
      {"translation the game encoding lacks", "CP1252", "a\nb\n", "msgstr \";x\"",
       "msgstr \"\xE6\x97\xA5\"", ", line 25: the translation cannot be converted to CP1252"},
      {"syntax error", "", "a\nb\n", "msgstr \";x\"", "msgstr \";x\"\nmsgstr oops", ", line 28: "},
      {"unterminated string", "", "a\nb\n", "msgstr \";x\"", "msgstr \";x",
       ", line 28: end-of-line within string"},  // gettext counts the line end it stopped at
      {"context that names no occurrence, no reference", "", "a\nb\n", "#: game.ref:2\n",
       "msgctxt \"2\"\n", ", line 24: the context \"2\" is not an occurrence of its text", false},
      {"occurrence 0, no reference", "", "a\nb\n", "#: game.ref:2\n", "msgctxt \"occurrence 0\"\n",
       ", line 24: the context \"occurrence 0\" is not an occurrence", false},
      {"context that names no occurrence, reference to a comment", "", "a\n;c\nb\n",
       "#: game.ref:3\n", "#: game.ref:2\nmsgctxt \"x\"\n",
       ", line 26: the context \"x\" is a comment line", false},
      {"two entries for one occurrence", "", "a\nb\n", "#: game.ref:2\nmsgid \"b\"",
       "#: game.ref:2\nmsgctxt \"occurrence 1\"\nmsgid \"a\"",
       ", line 25: a second entry for occurrence 1 of the text \"a\" (the first is at line 21)",
       false},
      {"contexts this version does not know", "", "a\nb\n", "Contexts: occurrence",
       "Contexts: lines", ": its header field X-Brindlecast-Contexts is \"lines\"", false},
  };
  for (const TPoRefusalCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Itm = MakeComparator(Case.Reference, "A\n;x\nB\n");
    std::string PoPath = ExtractPo(Itm, Case.Encoding);
    std::string Po = ReadWholeFile(PoPath);
    SetTranslation(Po, 1, "NEW A");
    if (Case.Old) Po = OldLayout(Po);
    std::size_t At = Po.find(Case.Find);
    ASSERT_NE(At, std::string::npos) << Po;
    Po.replace(At, Case.Find.size(), Case.Replace);
    WriteWholeFile(PoPath, Po);
    std::string Message;
    try {
      Insert(Itm, PoPath);
    } catch (const EFormatError& E) {
      Message = E.what();
    }
    EXPECT_NE(Message.find("PO file " + PoPath + Case.Mentions), std::string::npos)
        << Message << "\n"
        << Po;
    EXPECT_EQ(Translation(), "A\n;x\nB\n");
  }
}

// Texts a PO file cannot take stop extraction before anything is written, naming the file
// and the line.
struct TExtractRefusalCase {
  const char* Name;
  std::string Encoding, Reference, Translation;
  std::string Mentions;  // "%R": the reference file, "%T": the translation file
};

TEST_F(ItemComparatorPoTest, TextsAPoFileCannotTakeStopExtraction) {
  const std::vector<TExtractRefusalCase> Cases = {
      {"not UTF-8 without an encoding", "", "a\nb\n", "A\nCaf\xe9\n",
       "%T, line 2: the text is not valid UTF-8 (byte 0xE9 at column 4); name the game's "
       "encoding with --encoding"},
      {"overlong UTF-8 in the reference", "", "a\n\xC0\xAF\n", "A\nB\n",
       "%R, line 2: the text is not valid UTF-8"},
      {"NUL byte", "", "a\nb\n", "A\nB\0C\n"s,
       "%T, line 2: a NUL byte cannot be held in a PO file"},
      {"byte the encoding lacks", "SHIFT_JIS", "a\nb\n\xff\n", "A\nB\nC\n",
       "%R, line 3: the byte 0xFF at column 1 cannot be converted from SHIFT_JIS to UTF-8"},
      {"unknown encoding", "NO-SUCH-CODE", "a\n", "A\n", "Unknown encoding NO-SUCH-CODE"},
  };
  for (const TExtractRefusalCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Itm = MakeComparator(Case.Reference, Case.Translation);
    Run.Options.TextFormat = tfPo;
    Run.Options.Encoding = Case.Encoding;
    Run.ResultList.Clear();
    std::string Message;
    try {
      ExtractItemComparator(Run, Itm);
    } catch (const EFormatError& E) {
      Message = E.what();
    }
    std::string Mentions = Case.Mentions;
    if (Mentions.rfind("%R", 0) == 0) Mentions.replace(0, 2, Temp.Path("game.ref"));
    if (Mentions.rfind("%T", 0) == 0) Mentions.replace(0, 2, Temp.Path("game.tr"));
    EXPECT_NE(Message.find(Mentions), std::string::npos) << Message;
    EXPECT_EQ(Run.ResultList.Count(), 0);
    EXPECT_FALSE(FileExists(OutDir + "/complete.po"));
    EXPECT_EQ(Shell("ls -A " + Quote(OutDir)), 0);
    std::string Left;
    Shell("ls -A " + Quote(OutDir), &Left);
    EXPECT_EQ(Left, "");
  }
}

// A run over two item comparators writes complete.po and complete(2).po; the replay of its
// log recognises the PO entry lines, also under another name.
TEST_F(ItemComparatorPoTest, WholeRunAndReplayThroughTheResultLog) {
  std::string First = MakeComparator("a\nb\n", "A\nB\n");
  Write("second.ref", "x\n");
  Write("second.tr", "X\n");
  std::string Second =
      Write("second.itm", Temp.Path("second.ref") + "\n" + Temp.Path("second.tr") + "\n");
  Run.Options.TextFormat = tfPo;
  TBatchRun Batch(Run);
  TSourceList Sources;
  Sources.SourceFormat = sfItemComparator;
  Sources.Entries = {First, Second};
  Batch.Execute(Sources);
  const std::string Po1 = OutDir + "/complete.po", Po2 = OutDir + "/complete(2).po";
  EXPECT_EQ(ReadWholeFile(OutDir + "/result.log"),
            "#Format: ITM\r\n#Source: " + First + "\r\n" + Po1 +
                "\r\n#Format: ITM\r\n#Source: " + Second + "\r\n" + Po2 + "\r\n");
  std::string Po = ReadWholeFile(Po1);
  SetTranslation(Po, 2, "BEE");
  WriteWholeFile(Po1, Po);
  Po = ReadWholeFile(Po2);
  SetTranslation(Po, 1, "EKS");
  // Renamed: known by its content.
  WriteWholeFile(OutDir + "/second-edited.txt", Po);
  WriteWholeFile(OutDir + "/result.log", "#Format: ITM\r\n#Source: " + First + "\r\n" + Po1 +
                                             "\r\n#Format: ITM\r\n#Source: " + Second + "\r\n" +
                                             OutDir + "/second-edited.txt\r\n");
  Sources.SourceFormat = sfLog;
  Sources.Entries = {OutDir + "/result.log"};
  Batch.Execute(Sources);
  EXPECT_EQ(Translation(), "A\r\nBEE\r\n");
  EXPECT_EQ(ReadWholeFile(Temp.Path("second.tr")), "EKS\r\n");
}

// The files written pass msgfmt's checks and read the same in polib; a PO converted to XLIFF
// and back with Translate Toolkit replays the same.
TEST_F(ItemComparatorPoTest, OtherToolsReadWhatWeWrite) {
  if (!HaveTool("msgfmt")) GTEST_SKIP() << "msgfmt not installed";
  std::string Itm =
      MakeComparator("Hello\n;c\nYes\nYes\n\"q\" \\ \t end  \n", "Hallo\nc\nJa\nJa\nQ  \n");
  std::string PoPath = ExtractPo(Itm);
  std::string Output;
  EXPECT_EQ(Shell("msgfmt --check -o /dev/null " + Quote(PoPath), &Output), 0) << Output;
  // The translator sets the language; the rest of the header is complete.
  EXPECT_EQ(Output,
            PoPath + ":6: warning: header field 'Language' still has the initial default value\n");

  std::string Python = PythonWithPolib();
  if (!Python.empty()) {
    std::string Script = Write("dump.py",
                               "import polib, sys\n"
                               "po = polib.pofile(sys.argv[1])\n"
                               "print(po.metadata['X-Brindlecast-Encoding'])\n"
                               "for e in po:\n"
                               "    print(repr((e.msgctxt, e.msgid, e.msgstr, e.occurrences)))\n");
    ASSERT_EQ(Shell(Python + " " + Quote(Script) + " " + Quote(PoPath), &Output), 0) << Output;
    EXPECT_EQ(Output,
              "UTF-8\n"
              "(None, 'Hello', 'Hallo', [('game.ref', '1')])\n"
              "(None, 'Yes', 'Ja', [('game.ref', '3')])\n"
              "('occurrence 2', 'Yes', 'Ja', [('game.ref', '4')])\n"
              "(None, '\"q\" \\\\ \\t end  ', 'Q  ', [('game.ref', '5')])\n");
  }

  if (!HaveTool("po2xliff") || !HaveTool("xliff2po")) GTEST_SKIP() << "Translate Toolkit missing";
  std::string Po = ReadWholeFile(PoPath);
  SetTranslation(Po, 1, "Servus");
  SetTranslation(Po, 4, "Jawohl");
  WriteWholeFile(PoPath, Po);
  std::string Xliff = OutDir + "/complete.xlf", Back = OutDir + "/back.po";
  ASSERT_EQ(Shell("po2xliff " + Quote(PoPath) + " " + Quote(Xliff), &Output), 0) << Output;
  ASSERT_EQ(Shell("xliff2po " + Quote(Xliff) + " " + Quote(Back), &Output), 0) << Output;
  Insert(Itm, Back);
  std::string ViaXliff = Translation();
  Write("game.tr", "Hallo\nc\nJa\nJa\nQ  \n");
  Insert(Itm, PoPath);
  EXPECT_EQ(ViaXliff, Translation());
  EXPECT_EQ(ViaXliff, "Servus\r\nc\r\nJa\r\nJawohl\r\nQ  \r\n");
}

// What translation tools count and check: a translation still equal to its reference is an
// empty msgstr, so msgfmt and polib count it untranslated; the comment lines above a text are
// its entry's notes; entries with printf codes are "c-format", so msgfmt -c checks the codes
// of their translations. An untranslated entry put back leaves the game's line.
TEST_F(ItemComparatorPoTest, ToolsCountProgressShowNotesAndCheckPrintfCodes) {
  if (!HaveTool("msgfmt")) GTEST_SKIP() << "msgfmt not installed";
  std::string Itm = MakeComparator(
      ";Chapter 1\n; for translators: keep it short\nGold: %d\nHello\n;\nBye\n%s has %5.2f%%\n",
      "x\ny\nOr : %d\nHello\nz\nBye\n%s has %5.2f%%\n");
  std::string PoPath = ExtractPo(Itm);
  std::string Po = ReadWholeFile(PoPath);
  EXPECT_NE(Po.find("#. Chapter 1\n#. for translators: keep it short\n#: game.ref:3\n"
                    "#, c-format\nmsgid \"Gold: %d\"\nmsgstr \"Or : %d\""),
            std::string::npos)
      << Po;
  // A bare ";" is a separator: no empty note.
  EXPECT_NE(Po.find("\n\n#: game.ref:6\nmsgid \"Bye\"\nmsgstr \"\""), std::string::npos) << Po;
  std::string Output;
  EXPECT_EQ(Shell("msgfmt -c --statistics -o /dev/null " + Quote(PoPath), &Output), 0) << Output;
  EXPECT_NE(Output.find("1 translated message, 3 untranslated messages."), std::string::npos)
      << Output;

  std::string Python = PythonWithPolib();
  if (!Python.empty()) {
    std::string Script = Write("progress.py",
                               "import polib, sys\n"
                               "po = polib.pofile(sys.argv[1])\n"
                               "print(len(po.translated_entries()), len(po.untranslated_entries()),"
                               " po.percent_translated())\n"
                               "for e in po:\n"
                               "    print(repr((e.msgctxt, e.comment, e.flags, e.msgstr)))\n");
    ASSERT_EQ(Shell(Python + " " + Quote(Script) + " " + Quote(PoPath), &Output), 0) << Output;
    EXPECT_EQ(Output,
              "1 3 25\n"
              "(None, 'Chapter 1\\nfor translators: keep it short', ['c-format'], 'Or : %d')\n"
              "(None, '', [], '')\n"
              "(None, '', [], '')\n"
              "(None, '', ['c-format'], '')\n");
  }

  // A translation whose code changed is what msgfmt -c now finds.
  SetTranslation(Po, 7, "%s a %5.2d %%");
  WriteWholeFile(PoPath, Po);
  EXPECT_NE(Shell("msgfmt -c -o /dev/null " + Quote(PoPath), &Output), 0) << Output;
  SetTranslation(Po, 7, "");
  SetTranslation(Po, 4, "Salut");
  WriteWholeFile(PoPath, Po);
  EXPECT_EQ(Insert(Itm, PoPath), 2);
  EXPECT_EQ(Translation(), "x\r\ny\r\nOr : %d\r\nSalut\r\nz\r\nBye\r\n%s has %5.2f%%\r\n");
}

// "#, c-format" goes only to a game that uses printf: one "%" in the reference file's texts
// that starts no printf code, and no entry is marked. Comment lines do not count.
TEST_F(ItemComparatorPoTest, CFormatOnlyWhenEveryPercentIsAPrintfCode) {
  struct TCase {
    const char* Reference;
    int Marked;  // entries with "#, c-format"
  };
  const std::vector<TCase> Cases = {
      {"%d coins\n%s wins\nno code\n", 2},
      {"%5.2f%%\n%-3lld\n%+'.3e\n%*d|%.*s\n%1$s and %2$d\n%zu %hhx %Lg %p\n", 6},
      {";100% comments do not count\n%d coins\n", 1},
      {"%d coins\n100% sure\n", 0},      // a blank after "%": prose
      {"%d coins\nhalf %\n", 0},         // a "%" at the end
      {"%d coins\n%y is no code\n", 0},  // no such conversion
      {"%d coins\n5%!\n", 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Reference);
    std::string Translation;
    for (const char* C = Case.Reference; *C; ++C)
      if (*C == '\n') Translation += "t\n";
    std::string Itm = MakeComparator(Case.Reference, Translation);
    std::string Po = ReadWholeFile(ExtractPo(Itm));
    int Marked = 0;
    for (std::size_t At = Po.find("#, c-format"); At != std::string::npos;
         At = Po.find("#, c-format", At + 1))
      ++Marked;
    EXPECT_EQ(Marked, Case.Marked) << Po;
  }
}

// Texts a PO file cannot take are all named in one extraction, one results line each in the
// compilers' form; the error names the first and how many there are; nothing is written.
TEST_F(ItemComparatorPoTest, EveryTextThePoFileCannotTakeIsNamedAtOnce) {
  std::string Itm = MakeComparator("ok\nCaf\xe9\nfine\n\xff\x41\n", "ok\nfine\nna\xefve\nA\n");
  std::string Message;
  Run.Options.TextFormat = tfPo;
  try {
    ExtractItemComparator(Run, Itm);
  } catch (const EFormatError& E) {
    Message = E.what();
  }
  const std::string Ref = Temp.Path("game.ref"), Tr = Temp.Path("game.tr");
  EXPECT_EQ(AllResults(),
            Ref + ":2: error: encoding: the text is not valid UTF-8 (byte 0xE9 at column 4)\n" +
                Tr + ":3: error: encoding: the text is not valid UTF-8 (byte 0xEF at column 3)\n" +
                Ref + ":4: error: encoding: the text is not valid UTF-8 (byte 0xFF at column 1)\n");
  EXPECT_EQ(Message, Ref +
                         ", line 2: the text is not valid UTF-8 (byte 0xE9 at column 4); name the "
                         "game's encoding with --encoding, for example --encoding CP1252 or "
                         "--encoding SHIFT_JIS (3 lines cannot be converted, each named in the "
                         "results; nothing was written)");
  std::string Left;
  Shell("ls -A " + Quote(OutDir), &Left);
  EXPECT_EQ(Left, "");
}

// A PO file that a tool saved in another charset (here ISO-8859-1, by msgconv) is read in
// that charset and converted to the game's encoding all the same.
TEST_F(ItemComparatorPoTest, PoFileInAnotherCharsetIsConverted) {
  if (!HaveTool("msgconv")) GTEST_SKIP() << "msgconv not installed";
  std::string Itm = MakeComparator("Coffee\nTea\n", "Caf\xe9\nT\xe9\n");
  std::string PoPath = ExtractPo(Itm, "CP1252");
  std::string Po = ReadWholeFile(PoPath);
  SetTranslation(Po, 2, "Th\xC3\xA9 gla\xC3\xA7\xC3\xA9");
  WriteWholeFile(PoPath, Po);
  std::string Latin1 = OutDir + "/latin1.po", Output;
  ASSERT_EQ(
      Shell("msgconv --to-code=ISO-8859-1 -o " + Quote(Latin1) + " " + Quote(PoPath), &Output), 0)
      << Output;
  ASSERT_NE(ReadWholeFile(Latin1).find("charset=ISO-8859-1"), std::string::npos);
  Insert(Itm, Latin1);
  EXPECT_EQ(Translation(), "Caf\xe9\r\nTh\xe9 gla\xe7\xe9\r\n");
  EXPECT_EQ(AllResults(), "");
}

}  // namespace
