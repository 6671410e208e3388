/*
 * Splits a Windows command line into words and builds one from words. Splitting takes the program
 * off by its own simpler rule and passes the remainder to the argument splitter, a single pass
 * that carries a quote count, the length of the current backslash run and whether a word has
 * begun. Joining escapes just what that pass would otherwise consume, so the two must change
 * together.
 */
#include "support/command_line.h"

#include "support/error.h"

namespace zet {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& command_line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  const auto size = command_line.size();
  while (at < size && IsBlank(command_line[at])) ++at;
  if (at == size) return words;

  std::string program;
  if (command_line[at] == '"') {
    ++at;
    while (at < size && command_line[at] != '"') program += command_line[at++];
    if (at < size) ++at;
  } else {
    while (at < size && !IsBlank(command_line[at])) program += command_line[at++];
  }
  words.push_back(program);

  // The remainder may begin right after the closing quote, so "a"b gives the two words a and b.
  for (auto& word : SplitArguments(command_line.substr(at))) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  const auto size = text.size();
  // The quote counting follows the system's own parser: `quotes` is 1 inside a quoted stretch;
  // every third quote of a run is literal and a run that leaves it at 2 closes the stretch.
  std::string word;
  // Tracked apart from the word's text so that a bare "" still yields an empty word.
  bool in_word = false;
  int quotes = 0;
  std::size_t backslashes = 0;
  while (at < size) {
    const char c = text[at];
    if (IsBlank(c) && quotes == 0) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      backslashes = 0;
      ++at;
    } else if (c == '\\') {
      word += c;
      ++backslashes;
      in_word = true;
      ++at;
    } else if (c == '"') {
      in_word = true;
      if (backslashes % 2 == 0) {
        // The run is already in the word, so half of it is cut off: four backslashes leave two.
        word.resize(word.size() - backslashes / 2);
        ++quotes;
      } else {
        // Of three backslashes, 3 / 2 + 1 = 2 go and one stays before the literal quote.
        word.resize(word.size() - backslashes / 2 - 1);
        word += '"';
      }
      backslashes = 0;
      ++at;
      // In "a""b c" the quote after a makes the count 2 and the next makes it 3: a literal quote
      // is added, quoting ends, and the blank after b splits.
      while (at < size && text[at] == '"') {
        if (++quotes == 3) {
          word += '"';
          quotes = 0;
        }
        ++at;
      }
      if (quotes == 2) quotes = 0;
    } else {
      word += c;
      backslashes = 0;
      in_word = true;
      ++at;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

}  // namespace zet

namespace zet {
namespace {

bool NeedsQuotes(const std::string& word) {
  return word.empty() || word.find_first_of(" \t\"") != std::string::npos;
}

// Backslashes are literal except in a run that ends at a quote: those are doubled, and the
// quote itself gets one more.
void AppendQuotedArgument(std::string& line, const std::string& argument) {
  if (!NeedsQuotes(argument)) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    line += c;
    backslashes = 0;
  }
  line.append(backslashes * 2, '\\');  // the closing quote follows
  line += '"';
}

}  // namespace

std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty()) throw Error("No program to start.");
  // The splitter ends a quoted program at the next quote and knows no escape there.
  if (program.find('"') != std::string::npos) {
    throw Error("The program name " + program + " cannot be written on a command line.");
  }
  std::string line = NeedsQuotes(program) ? "\"" + program + "\"" : program;
  for (const auto& argument : arguments) {
    line += ' ';
    AppendQuotedArgument(line, argument);
  }
  return line;
}

std::string CommandLineWithText(const std::string& program, const std::string& argument_text) {
  if (argument_text.find('\0') != std::string::npos) {
    throw Error("The arguments of " + program + " hold a zero character.");
  }
  auto line = JoinCommandLine(program, {});
  if (!argument_text.empty()) line += ' ' + argument_text;
  return line;
}

}  // namespace zet
