/*
 * Copies the example game into the directory given on the command line and, unless quiet, says
 * where it came from and prints two ready-to-paste extract commands, one per copied source. The
 * list CopyExampleGame returns is read at positions 0 and 1 as the image resource list and the
 * item comparator. ShellWord quotes every path it prints, so the commands can be pasted into a
 * shell as they stand.
 */
#include "cli/ExampleCommand.h"

#include <cstdio>
#include <vector>

#include "app/core/ExampleGame.h"
#include "platform/Paths.h"

namespace {
// Word as a shell reads it back: as it is when it holds nothing the shell treats specially,
// else in single quotes.
std::string ShellWord(const std::string& Word) {
  // An empty word is never plain: "" becomes '', which a shell reads back as one empty argument.
  // "a b" holds a space, so it becomes 'a b'.
  const bool Plain = !Word.empty() && Word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+,:@%") == std::string::npos;
  if (Plain) return Word;
  std::string Quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char C : Word) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Quoted + "'";
}
}  // namespace

int RunExampleCommand(const std::string& Dir, TVerbosity Verbosity) {
  const std::string Target = ExpandFileName(Dir);
  std::vector<std::string> Sources;
  try {
    Sources = CopyExampleGame(Target);
  } catch (const std::exception& Failure) {
    ReportError(Target, Failure.what());
    return 1;
  }
  // Quiet still copies the files; only the explanation and the commands are left out.
  if (Verbosity == vbQuiet) return 0;
  std::printf("Copied the example game from %s into %s:\n", ExampleGameDir().c_str(),
              Target.c_str());
  std::printf("  %s  its image resource list (pictures and palettes)\n", Sources[0].c_str());
  std::printf("  %s  its item comparator (texts and their translation)\n", Sources[1].c_str());
  std::printf("Take them out next, the pictures and the texts each into a directory:\n");
  std::printf("  brindlecast-cli extract -o %s %s\n", ShellWord(JoinPath(Target, "images")).c_str(),
              ShellWord(Sources[0]).c_str());
  std::printf("  brindlecast-cli extract -o %s %s\n", ShellWord(JoinPath(Target, "texts")).c_str(),
              ShellWord(Sources[1]).c_str());
  return 0;
}
