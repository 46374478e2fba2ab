#include "app/core/ExampleGame.h"

#include "platform/Errors.h"

// Placeholder until the example game is in the repository.
std::string ExampleGameDir() { return {}; }

std::vector<std::string> CopyExampleGame(const std::string& Dest) {
  throw EFOpenError(Dest, "the example game is not installed");
}
