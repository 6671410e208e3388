#pragma once

#include <stdexcept>
#include <string>

namespace zet {

// Every failure inside the core is one of these (or host::Error); the entry point turns it
// into a result code and a message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zet
