#include "catalogue/config_lines.h"

#include <utility>

#include "support/text.h"

namespace zet::catalogue {

ConfigLines SplitConfigLines(const std::string& text) {
  ConfigLines result;
  int editor_line = 1;
  ConfigLine line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\r') {
      result.lines.push_back(std::move(line));
      line = ConfigLine{};
      if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
      ++result.carriage_returns;
      line.editor_line = ++editor_line;
      continue;
    }
    if (c == '\n') result.lone_line_feeds.push_back(editor_line++);
    line.text += c;
  }
  if (!line.text.empty()) result.lines.push_back(std::move(line));
  return result;
}

ConfigLineReading ReadConfigLine(std::string_view line) {
  ConfigLineReading reading;
  reading.trimmed = Trim(line);
  const auto& trimmed = reading.trimmed;
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '\'') return reading;
  const auto equals = CountDelimiters(trimmed, "=");
  if (equals != 1) {
    reading.form =
        equals == 0 ? ConfigLineReading::Form::NoEquals : ConfigLineReading::Form::SeveralEquals;
    return reading;
  }
  reading.form = ConfigLineReading::Form::Setting;
  const auto cut = GetField(trimmed, 0, "'");
  reading.written_key = Trim(GetField(cut, 0, "="));
  reading.key = UpperCase(reading.written_key);
  reading.value = Trim(GetField(cut, 1, "="));
  reading.equals_in_comment = cut.find('=') == std::string::npos;
  return reading;
}

}  // namespace zet::catalogue
