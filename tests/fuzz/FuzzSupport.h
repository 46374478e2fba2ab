#pragma once
// Helpers the fuzz harnesses share. Each harness is one file defining LLVMFuzzerTestOneInput;
// it is linked either with libFuzzer (clang, BRINDLECAST_FUZZ) or with ReplayMain.cpp, which
// feeds it the kept regression inputs and the seed corpus during the ordinary test run.
//
// A harness catches the platform's errors (a refused input is an answer, not a fault) and
// lets everything else through: an uncaught exception, a sanitizer report or a failed check
// (FuzzCheck) is a finding.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A scratch directory of this process, removed when it ends. Harnesses that need files put
// them here and never anywhere else.
inline const std::string& FuzzDir() {
  static const std::string Dir = [] {
    std::string Pattern = (std::filesystem::temp_directory_path() / "brindle-fuzz-XXXXXX").string();
    if (!::mkdtemp(Pattern.data())) std::abort();
    static std::string Saved = Pattern;
    std::atexit([] {
      std::error_code Ignored;
      std::filesystem::remove_all(Saved, Ignored);
    });
    return Pattern;
  }();
  return Dir;
}

inline std::string FuzzPath(const std::string& Name) { return FuzzDir() + "/" + Name; }

// Empties the scratch directory, so one input never sees the files of the one before.
inline void FuzzClean() {
  std::error_code Ignored;
  for (const auto& Entry : std::filesystem::directory_iterator(FuzzDir(), Ignored))
    std::filesystem::remove_all(Entry.path(), Ignored);
}

// Splits the input at NUL bytes into at most Count parts; the last part keeps the rest,
// NUL bytes included. Missing parts are empty.
inline std::vector<std::string> SplitParts(const std::uint8_t* Data, std::size_t Size,
                                           std::size_t Count) {
  std::vector<std::string> Parts(Count);
  std::size_t Part = 0;
  for (std::size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0 && Part + 1 < Count) {
      ++Part;
      continue;
    }
    Parts[Part] += static_cast<char>(Data[I]);
  }
  return Parts;
}

// A property check of a harness: reports and aborts, so the fuzzer keeps the input.
#define FuzzCheck(Condition)                                                             \
  do {                                                                                   \
    if (!(Condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #Condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
