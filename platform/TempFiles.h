#pragma once
// Temporary files that the writers leave beside their targets while they write.
//
// A temporary file is named "." + target name + ".brindle-" + process id + "-" + six random
// characters ("/game/.menu_043E.bmp.brindle-4711-a8ZkQ2"), so that a later run can tell the
// ones a dead process left behind from the ones a running process still writes. Every live
// temporary file is recorded in a fixed table that a signal handler can walk.

#include <signal.h>

#include <string>

// Holds back the stop signals (SIGINT, SIGTERM, SIGHUP) while it lives, so that a handler
// never runs between a temporary file's creation and its recording, which would leave the
// file behind. Pending signals arrive when it ends.
class TStopSignalsHeld {
 public:
  TStopSignalsHeld();
  ~TStopSignalsHeld();
  TStopSignalsHeld(const TStopSignalsHeld&) = delete;
  TStopSignalsHeld& operator=(const TStopSignalsHeld&) = delete;

 private:
  sigset_t Previous;
};

// The mkostemp template for a temporary file beside Destination.
std::string TemporaryFileTemplate(const std::string& Destination);

// Records a temporary file so that RemoveTemporaryFiles can unlink it; returns its slot, or -1
// when the table is full or the path too long (the file is then only removed by its writer).
int RegisterTemporaryFile(const std::string& Path);
// Forgets a slot that RegisterTemporaryFile gave out; -1 is ignored.
void UnregisterTemporaryFile(int Slot);
// Unlinks every recorded temporary file. Async-signal-safe: a handler may call it.
void RemoveTemporaryFiles();

// Removes the temporary files that processes no longer running left in Dir; the files of
// live processes, this one included, stay. Looks at each directory once per process.
// Returns how many files it removed.
int RemoveStaleTemporaryFiles(const std::string& Dir);
// True when Name (no directory) is one of our temporary files; Pid receives its process id.
bool ParseTemporaryFileName(const std::string& Name, long& Pid);
