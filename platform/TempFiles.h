#pragma once
// Temporary files that the writers leave beside their targets while they write.
//
// A temporary file is named "." + target name + ".brindle-" + process id + "-" + six random
// characters ("/game/.menu_043E.bmp.brindle-4711-a8ZkQ2"), so that a later run can tell the
// ones a dead process left behind from the ones a running process still writes. Every live
// temporary file is recorded in a fixed table that a signal handler can walk; its name is
// recorded before the file is made, so no stop signal needs holding back meanwhile (a handler
// that runs first finds nothing to remove).

#include <string>

// Creates a new temporary file beside Destination for writing, with the permission bits Mode
// less the process's umask, and records it first so that RemoveTemporaryFiles covers it from
// the moment it exists. Returns its descriptor, or -1 (errno says why). Path receives its
// name and Slot its slot in the table (-1 when it could not be recorded).
int CreateTemporaryFile(const std::string& Destination, unsigned Mode, std::string& Path,
                        int& Slot);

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
