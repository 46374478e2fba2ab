/*
 * The first SIGINT, SIGTERM or SIGHUP sets a flag that StopSignalReceived polls; a later one
 * removes the recorded temporary files and ends the process.
 */
#include "platform/StopSignals.h"

#include <signal.h>

#include <csignal>

#include "platform/TempFiles.h"

namespace {
volatile std::sig_atomic_t Received = 0;
const int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int Signal) {
  if (Received) {
    RemoveTemporaryFiles();
    // The default action is set before the raise, so the raised signal ends the process rather
    // than running this handler again.
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
    return;
  }
  Received = 1;
}
}  // namespace

void InstallStopSignalHandler() {
  Received = 0;
  for (int Signal : StopSignals) {
    struct sigaction Action = {};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    ::sigaction(Signal, &Action, nullptr);
  }
}

void RestoreStopSignals() {
  for (int Signal : StopSignals) std::signal(Signal, SIG_DFL);
}

bool StopSignalReceived() { return Received != 0; }
