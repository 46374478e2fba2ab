#pragma once
// The command line's words, parsed into the options and arguments of one command. Each command
// (the program itself, "extract", "tga info") declares its options together with the variables
// they fill and the line of help each one gets; the help text is made from those declarations,
// so the help and the parser cannot disagree.
// Conventions: "-o DIR", "--output DIR" and "--output=DIR" are the same; flags combine ("-qv");
// an option given twice keeps its last value unless declared repeatable; "--" ends the options,
// every word after it is an argument even when it begins with "-"; the options of a command are
// also accepted after the words of its subcommand ("brindlecast-cli extract -q ...").
// CLI11 does the parsing; this file's source is the only one that includes it.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

class TArgCommand;

// Wrong usage: an unknown option or command, an option without its value. Command is the
// command whose words were wrong, for its usage lines.
class EUsageError : public std::runtime_error {
 public:
  EUsageError(const std::string& Problem, const TArgCommand& Command)
      : std::runtime_error(Problem), Command(&Command) {}
  const TArgCommand* Command;
};

class TArgCommand {
 public:
  TArgCommand(const TArgCommand&) = delete;
  TArgCommand& operator=(const TArgCommand&) = delete;
  ~TArgCommand();

  // A flag without a value; Names as "-q,--quiet" or "--dry-run". Sets Target when given.
  TArgCommand& AddFlag(const std::string& Names, bool& Target, const std::string& Help);
  // An option with one value (shown in the help as ValueName); given twice, the last counts.
  TArgCommand& AddOption(const std::string& Names, const std::string& ValueName,
                         std::string& Target, const std::string& Help);
  // An option that may be given several times; every value is kept, in order.
  TArgCommand& AddRepeatedOption(const std::string& Names, const std::string& ValueName,
                                 std::vector<std::string>& Target, const std::string& Help);
  // Where the words that are not options go, in order.
  TArgCommand& AddArguments(std::vector<std::string>& Target);
  // A subcommand. Synopsis is its usage line without the program's name, one line per form
  // ("tga info FILE"); Description the paragraph its help shows.
  TArgCommand& AddCommand(const std::string& Name, const std::string& Synopsis,
                          const std::string& Description);
  // Words printed after the options in the help (the program's exit status, for example).
  void SetEpilogue(const std::string& Text) { Epilogue = Text; }

  // "brindlecast-cli tga info": the program's name and the command words.
  const std::string& FullName() const { return Path; }
  const std::string& Name() const { return OwnName; }
  // True when the parsed words chose this command.
  bool Chosen() const;
  // The usage lines: "usage: brindlecast-cli extract [-o DIR] ... SOURCE...".
  std::string Usage() const;
  // The whole help: usage, description, commands, options, epilogue.
  std::string Help() const;

 private:
  friend class TArgParser;
  struct TOptionHelp {
    std::string Names;  // "-o, --output DIR"
    std::string Help;
  };
  TArgCommand(CLI::App& App, const TArgCommand* Parent, std::string Name, std::string Synopsis,
              std::string Description);
  TArgCommand& Declared(const std::string& Names, const std::string& ValueName,
                        const std::string& Help);
  std::vector<TOptionHelp> InheritedOptions() const;

  CLI::App& App;
  const TArgCommand* Parent;
  std::string OwnName, Path, Synopsis, Description, Epilogue;
  std::vector<TOptionHelp> Options;
  std::vector<std::string>* Arguments = nullptr;
  std::vector<std::unique_ptr<TArgCommand>> Commands;
  bool HelpAsked = false;
};

class TArgParser {
 public:
  // Program is the program's name; Synopsis and Description as for a subcommand.
  TArgParser(const std::string& Program, const std::string& Synopsis,
             const std::string& Description);
  ~TArgParser();

  // The program itself: its own options and its subcommands.
  TArgCommand& Root() { return *RootCommand; }

  // Parses the words after the program's name and returns the deepest command they chose
  // (the program itself when none). HelpAsked tells whether -h or --help was among the options.
  // Throws EUsageError for wrong words.
  TArgCommand& Parse(const std::vector<std::string>& Words, bool& HelpAsked);

 private:
  std::unique_ptr<CLI::App> App;
  std::unique_ptr<TArgCommand> RootCommand;
};
