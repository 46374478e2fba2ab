// Runs one fuzz harness without libFuzzer over files and directories named on the command
// line (the kept regression inputs and the seed corpus), so the ordinary test run replays
// every input that ever failed. Any compiler builds it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(In), {});
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> Inputs;
  for (int I = 1; I < argc; ++I) {
    std::filesystem::path Arg = argv[I];
    std::error_code Error;
    if (std::filesystem::is_directory(Arg, Error)) {
      for (const auto& Entry : std::filesystem::directory_iterator(Arg))
        if (Entry.is_regular_file()) Inputs.push_back(Entry.path());
    } else if (std::filesystem::is_regular_file(Arg, Error)) {
      Inputs.push_back(Arg);
    }
  }
  std::sort(Inputs.begin(), Inputs.end());
  for (const auto& Input : Inputs) {
    std::vector<std::uint8_t> Bytes = ReadBytes(Input);
    const auto Start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%s: %zu bytes, %.3f s\n", Input.string().c_str(), Bytes.size(), Seconds);
  }
  std::printf("%zu inputs replayed\n", Inputs.size());
  // A harness without seeds or kept inputs would pass without running once.
  if (Inputs.empty()) {
    std::fprintf(stderr, "no input to replay: give the harness a seed corpus\n");
    return 1;
  }
  return 0;
}
