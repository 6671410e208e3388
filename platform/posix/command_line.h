#pragma once

// Command lines as Windows programs receive them (CommandLineToArgvW).

#include <string>
#include <vector>

namespace zet::platform::posix {

// Splits a command line by the Windows rules. The program (first word) ends at the next blank,
// or, when it starts with a quote, at the next quote; backslashes in it are plain characters.
// In the arguments: blanks (spaces, tabs) outside quotes separate; 2n backslashes before a quote
// give n backslashes and the quote opens or closes quoting; 2n+1 backslashes before a quote give
// n backslashes and a literal quote; other backslashes are plain; inside quotes a doubled quote
// gives a literal quote and ends the quoting. Leading blanks are skipped; an empty or blank
// line gives no words.
std::vector<std::string> SplitCommandLine(const std::string& command_line);

}  // namespace zet::platform::posix
