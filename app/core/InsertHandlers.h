#pragma once
// The insert handlers the replay calls for each block of a result log. Each closes the
// replay's TargetStream first, has the format plan the block (formats/FormatHandlers.h),
// weighs every change against what earlier blocks of the replay changed (the session's
// ledger), and then either shows the plan (a check: Run.Options.DryRun) or applies it
// (app/core/Applier.h). Both return the index one past the last log line they consumed.
// Errors are the platform's exceptions; none is caught here.

#include <string>

#include "app/core/RunContext.h"

// The block of the image resource list at Run.TargetPath; its entry lines start at Index of
// Run.ReplayList, one per image of the pack. Returns Index plus the pack's image count.
int InsertImageList(TRunContext& Run, int Index);
// The block of the item comparator at Run.TargetPath; its one entry line, at Index, names the
// pair file or PO file. Returns Index + 1.
int InsertItemComparator(TRunContext& Run, int Index);

// A check reports a file the replay would refuse to write (Refusal: the replay's own error
// message, empty for none) in the replay's words, counted as left out, and goes on checking.
void ReportWriteRefusal(TRunContext& Run, const std::string& Refusal);
