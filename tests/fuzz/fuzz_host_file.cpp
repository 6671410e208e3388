// The simulated host's state file: any bytes are read or refused, and a state read is written
// back in a form that reads as the same state.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "host/sim/sim_host.h"
#include "support/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zet::host::sim;
  State state;
  try {
    state = ParseStateText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
  } catch (const zet::Error&) {
    return 0;
  }
  std::string text;
  try {
    text = FormatStateText(state);
  } catch (const zet::Error&) {
    return 0;  // text that is not UTF-8 inside JSON strings is refused on writing
  }
  zet::fuzz::Check(FormatStateText(ParseStateText(text, "again.json")) == text,
                   "the state changes when written and read again");
  return 0;
}
