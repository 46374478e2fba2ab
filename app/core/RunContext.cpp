/*
 * Passes results, progress and written-file counts to the view while keeping its own copies;
 * BeginRun resets one run's counters.
 */
#include "app/core/RunContext.h"

void TRunContext::AddResult(const std::string& Line) {
  Results.push_back(Line);
  View->AddResult(Line);
}

void TRunContext::ReportProgress(int Value) {
  // An unchanged value returns early, with no repaint and no message processing.
  if (Value == ProgressPosition) return;
  ProgressPosition = Value;
  View->SetProgress(Value);
  View->ProcessMessages();
}

void TRunContext::NoteFileWritten(std::int64_t Bytes) {
  ++FilesExtracted;
  BytesExtracted += Bytes;
  View->SetExtracted("Extracted: " + std::to_string(FilesExtracted));
}

void TRunContext::BeginRun() {
  FilesExtracted = 0;
  BytesExtracted = 0;
  // A stop left over from the last run is cleared here.
  StopRequested = false;
  CutShort.clear();
  LogsWithoutBlock = 0;
  NamesInRun.clear();
  Refusals = 0;
  CheckErrors = 0;
  ImagesChanged = 0;
  LinesChanged = 0;
  ImageReports.clear();
  CurrentSource.clear();
}
