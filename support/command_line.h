#pragma once

// Command lines as Windows programs receive them (CommandLineToArgvW), read and written.

#include <string>
#include <vector>

namespace zet {

// Splits a command line by the Windows rules. The program (first word) ends at the next blank,
// or, when it starts with a quote, at the next quote; backslashes in it are plain characters.
// In the arguments: blanks (spaces, tabs) outside quotes separate; 2n backslashes before a quote
// give n backslashes and the quote opens or closes quoting; 2n+1 backslashes before a quote give
// n backslashes and a literal quote; other backslashes are plain; inside quotes a doubled quote
// gives a literal quote and ends the quoting. Leading blanks are skipped; an empty or blank
// line gives no words.
std::vector<std::string> SplitCommandLine(const std::string& command_line);
// The arguments alone, split by the rules above for the words after the program.
std::vector<std::string> SplitArguments(const std::string& text);

// The command line that SplitCommandLine reads back as `program` followed by `arguments`.
// Words are quoted only where they must be (empty, or holding a blank or a quote). Throws
// zet::Error for a program that no command line can carry: empty, or holding a quote.
std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& arguments);
// The program, quoted where it must be, then one blank and `argument_text` exactly as given (no
// blank when the text is empty). Throws zet::Error for a program as above, or for a text holding
// a zero character, which no command line can carry.
std::string CommandLineWithText(const std::string& program, const std::string& argument_text);

}  // namespace zet
