#pragma once
// The "tga" command of the command-line tool: tries the Targa component on files.
//   tga info FILE        prints the header's fields and whether the file ends with a TGA 2.0 footer
//   tga swap-rb IN OUT   loads IN, exchanges red and blue in every pixel, saves OUT
// Each returns 0 on success, 1 when a file cannot be read or written or its header cannot be a
// TGA's (the message, naming the file, goes to the error output).

#include <string>

#include "cli/ConsoleView.h"

// Quiet prints nothing but errors: the exit status alone says whether the header is sound.
int RunTgaInfo(const std::string& Path, TVerbosity Verbosity);
int RunTgaSwapRB(const std::string& In, const std::string& Out, TVerbosity Verbosity);
