// The Windows command-line rules: any line splits, and the words written back split the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const auto words = zet::SplitCommandLine(line);
  const auto arguments = zet::SplitArguments(line);
  // A program holding a quote or none at all cannot be written.
  if (words.empty() || words.front().empty() || words.front().find('"') != std::string::npos) {
    return 0;
  }
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  zet::fuzz::Check(zet::SplitCommandLine(zet::JoinCommandLine(words.front(), rest)) == words,
                   "join and split differ");
  zet::fuzz::Check(
      zet::SplitArguments(zet::JoinCommandLine("p", arguments)) ==
          [&] {
            auto all = arguments;
            all.insert(all.begin(), "p");
            return all;
          }(),
      "arguments do not survive a join");
  return 0;
}
