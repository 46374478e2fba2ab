#pragma once
// The small made-up game that ships with the program, for trying it without a game of one's
// own: an image pack with its list and a text set with its item comparator. The shipped copy
// is never written to; a user works on a copy made with CopyExampleGame.

#include <string>
#include <vector>

// The directory holding the shipped example game: $BRINDLECAST_EXAMPLES when set, else the
// installed data directory, else the source tree's examples/ directory; empty when none holds
// it.
std::string ExampleGameDir();

// Copies the example game into Dest (made when missing; it must not already hold the game's
// files), writing its list and item comparator with absolute paths into the copy, and returns
// the sources to add to a run (the list, then the item comparator). Throws EFOpenError when
// the shipped game cannot be found or read, EFCreateError when a file cannot be written.
std::vector<std::string> CopyExampleGame(const std::string& Dest);
