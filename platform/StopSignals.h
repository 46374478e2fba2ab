#pragma once
// Ctrl-C, SIGTERM and SIGHUP as a request to stop, for the command-line tool.

// Installs the handler of the stop signals: the first one only notes the request, which
// StopSignalReceived then reports, so that a run stops after the step in progress; a second
// one removes the temporary files being written (platform/TempFiles.h) and ends the process
// by the signal's default action. Forgets a request noted before.
void InstallStopSignalHandler();
// Gives the stop signals their default action back.
void RestoreStopSignals();
// True once a stop signal arrived since InstallStopSignalHandler.
bool StopSignalReceived();
