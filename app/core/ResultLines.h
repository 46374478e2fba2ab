#pragma once
// What a results line of a run says, for a window that sets the lines that need the user
// apart from the many that only confirm: a refusal, a conflict or an error against an
// unchanged picture. The lines themselves are the run's; only their kind is read here.

#include <string_view>

enum TResultKind {
  rkPlain,      // anything else: a block's heading and its figures, a change
  rkUnchanged,  // a place a check found as it was ("  menu_0003.bmp: unchanged")
  rkProblem,    // something left out: refused, a conflict, an error, a run's "Left out:"
};

TResultKind KindOfResult(std::string_view Line);
