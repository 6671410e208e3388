#pragma once

// The line grammar of an application's configuration file, for the reader and for the check.

#include <string>
#include <string_view>
#include <vector>

namespace zet::catalogue {

// A line as the reader takes it: ended only by CR or CR LF (a LF on its own stays in the line,
// so a file with LF line ends reads as one line). `editor_line` is where an editor, which also
// ends lines at a lone LF, shows the line's start.
struct ConfigLine {
  std::string_view text;  // into the text split, valid while it is
  int editor_line = 1;
};

struct ConfigLines {
  std::vector<ConfigLine> lines;
  int carriage_returns = 0;
  std::vector<int> lone_line_feeds;  // editor lines that end in a LF without CR
};

ConfigLines SplitConfigLines(const std::string& text);
ConfigLines SplitConfigLines(std::string&&) = delete;  // the lines would outlive the text

// One line read by the grammar: blanks trimmed; blank lines and lines starting with "#" or "'"
// are comments; a setting has exactly one "=" in the whole line (one in a trailing comment
// counts too); everything from the first apostrophe on is a trailing comment.
struct ConfigLineReading {
  enum class Form { Comment, NoEquals, SeveralEquals, Setting };
  Form form = Form::Comment;
  // Views into the line read, valid while it is.
  std::string_view trimmed;      // the line without its surrounding blanks
  std::string_view written_key;  // Setting: the key as written, trimmed
  std::string key;               // Setting: the key upper-cased, as the reader compares it
  std::string value;             // Setting: the value, trimmed ("" when the "=" is in the comment)
  bool equals_in_comment = false;
};

ConfigLineReading ReadConfigLine(std::string_view line);

}  // namespace zet::catalogue
