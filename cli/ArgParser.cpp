/*
 * Wraps CLI11 so that each TArgCommand pairs one CLI::App with the help records of its options,
 * and help text is built from those records. TArgParser owns the root App and its TArgCommand;
 * subcommands are made through AddCommand and owned by their parent. Parse hands the words to
 * CLI11, then walks down the parsed subcommands to the deepest one, gathering what CLI11 left over
 * to turn into EUsageError. Help and Usage wrap their text with Fill, which keeps bracketed groups
 * whole.
 */
#include "cli/ArgParser.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace {
constexpr std::size_t LineWidth = 79;
constexpr std::size_t NameColumn = 28;  // where an option's help begins

// Splits at each '\n' and keeps empty pieces: "a\n\nb" gives {"a", "", "b"}, a trailing newline
// gives a last empty line, and empty text gives one empty line, since Start 0 <= size 0 runs the
// loop once.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    Lines.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Lines;
}

// Text filled into lines of LineWidth: the first begins with First, the others with Indent
// blanks. Breaks only at blanks outside brackets, so "[--scan DIR [--type irl|itm]]" stays
// whole in a usage line.
std::string Fill(const std::string& Text, const std::string& First, std::size_t Indent) {
  std::vector<std::string> Pieces;
  std::string Piece;
  // Depth counts open brackets; a stray ']' drives it below zero, and blanks still break there
  // because the test is Depth <= 0.
  int Depth = 0;
  for (char C : Text) {
    if (C == '[') ++Depth;
    if (C == ']') --Depth;
    if (C == ' ' && Depth <= 0) {
      if (!Piece.empty()) Pieces.push_back(Piece);
      Piece.clear();
    } else {
      Piece += C;
    }
  }
  if (!Piece.empty()) Pieces.push_back(Piece);
  // Out collects all the text; Line holds only the current line, so its size is the width the next
  // word is measured against.
  std::string Out = First, Line = First;
  bool LineEmpty = true;
  for (const std::string& Word : Pieces) {
    // A word starts a new line only when the current line already holds one, so a word longer than
    // LineWidth sits alone on a line that runs past it.
    if (!LineEmpty && Line.size() + 1 + Word.size() > LineWidth) {
      Out += '\n';
      Line.assign(Indent, ' ');
      Out += Line;
      LineEmpty = true;
    }
    const std::string Add = LineEmpty ? Word : " " + Word;
    Line += Add;
    Out += Add;
    LineEmpty = false;
  }
  return Out + '\n';
}

// Each line of Text (a paragraph) filled with Indent blanks before it.
std::string FillParagraphs(const std::string& Text, std::size_t Indent) {
  std::string Out;
  for (const std::string& Line : SplitLines(Text))
    Out += Line.empty() ? "\n" : Fill(Line, std::string(Indent, ' '), Indent);
  return Out;
}

// "-o,--output" and "DIR" as the help shows them: "-o, --output DIR".
std::string ShownNames(const std::string& Names, const std::string& ValueName) {
  std::string Shown;
  // "-o,--output" with "DIR" becomes "-o, --output DIR"; an empty ValueName, as for a flag, adds
  // nothing after the names.
  for (char C : Names) Shown += C == ',' ? std::string(", ") : std::string(1, C);
  return ValueName.empty() ? Shown : Shown + " " + ValueName;
}
}  // namespace

TArgCommand::TArgCommand(CLI::App& App, const TArgCommand* Parent, std::string Name,
                         std::string Synopsis, std::string Description)
    : App(App),
      Parent(Parent),
      OwnName(std::move(Name)),
      Path(Parent ? Parent->Path + " " + OwnName : OwnName),
      Synopsis(std::move(Synopsis)),
      Description(std::move(Description)) {
  // Unknown words are collected and reported by TArgParser::Parse in our own words.
  App.allow_extras(true);
  // One subcommand per command: a later word that names a command is an argument.
  App.require_subcommand(0, 1);
  // Called with no name, this removes CLI11's own help flag, so -h only sets HelpAsked and parsing
  // goes on instead of stopping.
  App.set_help_flag();
  App.add_flag("-h,--help", HelpAsked);
  // Lets a subcommand pass options it does not know up to its parent.
  if (Parent) App.fallthrough(true);
}

TArgCommand::~TArgCommand() = default;

TArgCommand& TArgCommand::Declared(const std::string& Names, const std::string& ValueName,
                                   const std::string& Help) {
  // Records only the help line; the option itself must already be registered with App, as AddFlag
  // and the option adders do first.
  Options.push_back({ShownNames(Names, ValueName), Help});
  return *this;
}

TArgCommand& TArgCommand::AddFlag(const std::string& Names, bool& Target, const std::string& Help) {
  App.add_flag(Names, Target);
  return Declared(Names, "", Help);
}

TArgCommand& TArgCommand::AddOption(const std::string& Names, const std::string& ValueName,
                                    std::string& Target, const std::string& Help) {
  App.add_option(Names, Target)
      ->type_name(ValueName)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  return Declared(Names, ValueName, Help);
}

TArgCommand& TArgCommand::AddRepeatedOption(const std::string& Names, const std::string& ValueName,
                                            std::vector<std::string>& Target,
                                            const std::string& Help) {
  // One value per occurrence: "--scan a b" is a scan of a and the argument b.
  App.add_option(Names, Target)->type_name(ValueName)->allow_extra_args(false);
  return Declared(Names, ValueName, Help);
}

TArgCommand& TArgCommand::AddArguments(std::vector<std::string>& Target) {
  Arguments = &Target;
  // The positional that collects plain words; Parse also appends the words after "--" to the same
  // vector through Arguments.
  App.add_option("arguments", Target);
  return *this;
}

TArgCommand& TArgCommand::AddCommand(const std::string& Name, const std::string& Synopsis,
                                     const std::string& Description) {
  CLI::App* Sub = App.add_subcommand(Name, Description);
  // Built with new because the constructor is private and only this class can call it.
  Commands.push_back(
      std::unique_ptr<TArgCommand>(new TArgCommand(*Sub, this, Name, Synopsis, Description)));
  return *Commands.back();
}

// The root counts as chosen whatever the words were.
bool TArgCommand::Chosen() const { return !Parent || App.parsed(); }

std::string TArgCommand::Usage() const {
  // Program is the first word of the parent's Path: "brindlecast-cli tga" gives "brindlecast-cli".
  const std::string Program = Parent ? Parent->Path.substr(0, Parent->Path.find(' ')) : Path;
  std::string Out;
  bool First = true;
  for (const std::string& Form : SplitLines(Synopsis)) {
    const std::string Head = (First ? "usage: " : "       ") + Program + " ";
    // Continuation lines line up after the form's first word: with Head "usage: prog " (12
    // characters) and Form "extract [-o DIR] SRC" (first blank at 7), Indent is 20, under "[-o".
    const std::size_t Indent = Head.size() + Form.find(' ') + 1;
    Out += Fill(Form, Head, Form.find(' ') == std::string::npos ? Head.size() : Indent);
    First = false;
  }
  return Out;
}

std::vector<TArgCommand::TOptionHelp> TArgCommand::InheritedOptions() const {
  std::vector<TOptionHelp> All = Options;
  for (const TArgCommand* Up = Parent; Up; Up = Up->Parent)
    for (const TOptionHelp& Option : Up->Options)
      if (Option.Names.find("--version") == std::string::npos) All.push_back(Option);
  All.push_back({"-h, --help", "show this help and exit"});
  return All;
}

std::string TArgCommand::Help() const {
  std::string Out = Usage() + "\n" + FillParagraphs(Description, 0);
  if (!Commands.empty()) {
    Out += "\nCommands:\n";
    const std::string Program = Path.substr(0, Path.find(' '));
    for (const auto& Command : Commands) {
      for (const std::string& Form : SplitLines(Command->Synopsis)) {
        const std::string Head = "  " + Program + " ";
        // A form without a blank makes find return npos, and npos + 1 wraps to 0, so continuations
        // indent by Head.size().
        Out += Fill(Form, Head, Head.size() + Form.find(' ') + 1);
      }
      Out += FillParagraphs(Command->Description, 6);
    }
  }
  Out += "\nOptions:\n";
  for (const TOptionHelp& Option : InheritedOptions()) {
    std::string Head = "  " + Option.Names;
    // Names that leave fewer than two blanks before column 28 get a line of their own, and the
    // help starts at column 28 on the next line.
    if (Head.size() + 2 > NameColumn) {
      Out += Head + '\n';
      Head.clear();
    }
    // Pads the names to NameColumn, or after a long name fills an empty Head with 28 blanks.
    Head.resize(NameColumn, ' ');
    Out += Fill(Option.Help, Head, NameColumn);
  }
  if (!Epilogue.empty()) Out += "\n" + FillParagraphs(Epilogue, 0);
  return Out;
}

TArgParser::TArgParser(const std::string& Program, const std::string& Synopsis,
                       const std::string& Description)
    : App(std::make_unique<CLI::App>(Description, Program)) {
  // The root has no parent, so its Path is just Program and Chosen is always true for it.
  RootCommand.reset(new TArgCommand(*App, nullptr, Program, Synopsis, Description));
}

TArgParser::~TArgParser() = default;

TArgCommand& TArgParser::Parse(const std::vector<std::string>& Words, bool& HelpAsked) {
  // "--" is ours: CLI11 would hand some of the words after it to the parent command.
  auto End = std::find(Words.begin(), Words.end(), std::string("--"));
  // CLI11's vector overload of parse reads its words in reverse order; only the words before "--"
  // are given to it.
  std::vector<std::string> Reversed(std::make_reverse_iterator(End), Words.rend());
  // The deepest command the words chose, and whether any of the commands on the way saw -h.
  auto Deepest = [this](bool* HelpSeen, std::vector<std::string>* Unknown) {
    TArgCommand* Command = RootCommand.get();
    for (TArgCommand* Next = Command; Next;) {
      Command = Next;
      if (HelpSeen) *HelpSeen = *HelpSeen || Command->HelpAsked;
      if (Unknown) {
        const std::vector<std::string> More = Command->App.remaining();
        Unknown->insert(Unknown->end(), More.begin(), More.end());
      }
      Next = nullptr;
      for (const auto& Sub : Command->Commands)
        if (Sub->App.parsed()) Next = Sub.get();
    }
    return Command;
  };
  try {
    App->parse(Reversed);
  } catch (const CLI::ParseError& Error) {
    // CLI11 says "--output: 1 required DIR missing"; the option is its first word.
    const std::string What = Error.what();
    // Only a missing value is reworded: "--output: 1 required DIR missing" becomes "--output needs
    // a value"; any other error keeps CLI11's text.
    const bool NoValue = dynamic_cast<const CLI::ArgumentMismatch*>(&Error) &&
                         What.find(" missing") != std::string::npos;
    throw EUsageError(NoValue ? What.substr(0, What.find(':')) + " needs a value" : What,
                      *Deepest(nullptr, nullptr));
  }

  HelpAsked = false;
  std::vector<std::string> Unknown;
  TArgCommand* Command = Deepest(&HelpAsked, &Unknown);
  // Asking for help is never wrong usage: "extract --help --frobnicate" shows the help.
  if (HelpAsked) return *Command;
  for (const std::string& Word : Unknown) {
    // A lone "-" is not taken as an option; it falls through and is reported as an unexpected
    // argument or command below.
    if (Word.size() > 1 && Word[0] == '-') throw EUsageError("unknown option " + Word, *Command);
  }
  if (!Unknown.empty()) {
    // Where the command has subcommands, the first leftover word is reported as a command name.
    if (!Command->Commands.empty())
      throw EUsageError("unknown command " + Unknown.front(), *Command);
    throw EUsageError("unexpected argument " + Unknown.front(), *Command);
  }
  // A final "--" with nothing after it adds no arguments; words after "--" need AddArguments on
  // the chosen command.
  if (End != Words.end() && End + 1 != Words.end()) {
    if (!Command->Arguments) throw EUsageError("unexpected argument " + *(End + 1), *Command);
    Command->Arguments->insert(Command->Arguments->end(), End + 1, Words.end());
  }
  return *Command;
}
