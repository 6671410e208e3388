#pragma once

// What the fuzz targets share: a check that stops the run with the input kept, and a way to
// split one input into several texts.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zet::fuzz {

// A broken property is a crash for libFuzzer, which keeps the input.
inline void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// Bytes made printable, for the report of a broken property.
inline std::string Shown(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  return shown;
}

// The input split at "\x01": the first part is the file, the others are parameters.
inline std::vector<std::string> Parts(const unsigned char* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 1) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  return parts;
}

}  // namespace zet::fuzz
