/*
 * Turns the configuration file of one application folder into an AppConfig record. ReadAppConfig
 * reads the whole text, splits it into lines and lets ReadConfigLine sort each one; a setting goes
 * to ApplySetting, which finds its member through kAppConfigFields and creates the record at the
 * first known key. A text that yields no record, or one without a name, ends as nullptr, as does a
 * failed read. The other functions hold small rules on names and values, such as the configuration
 * file's name and the loader's own folder.
 */
#include "catalogue/app_config.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/config_lines.h"
#include "ports/platform.h"
#include "support/filesystem.h"
#include "support/text.h"
#include "support/trace.h"

namespace zet::catalogue {
namespace {

// Takes the value over from the reading.
void ApplySetting(ConfigLineReading& setting, std::shared_ptr<AppConfig>& record) {
  const auto* field = FieldOfKey(setting.key);
  if (field == nullptr) return;
  // The record starts to exist with the first known key, so a file of comments and unknown keys
  // leaves it null. A text key given twice keeps its last value.
  if (!record) record = std::make_shared<AppConfig>();
  if (field->form != FieldForm::Number) {
    (*record).*field->text = std::move(setting.value);
  } else if (const auto number = ParseAppId(setting.value)) {
    (*record).*field->number = *number;
  }
}

}  // namespace

std::optional<std::int32_t> ParseAppId(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Reached by a sign alone too: "-" is no number, not 0.
  if (text.empty()) return std::nullopt;
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
    // Stops the sum long before it could overflow 64 bits, yet lets 2147483648 through because a
    // minus sign may bring it into range: "-2147483648" passes here and below, "+2147483648"
    // passes here and fails the range test.
    if (number > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) number = -number;
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

bool IsOffered(const AppConfig& record) { return NumericReading(record.AutoLoad) != 0; }

bool IsLoaderFolder(const std::string& app_dir_name, const std::string& module_file_name) {
  const auto folder_name = GetField(app_dir_name, -1, "\\");
  return EqualsIgnoringCase(folder_name, "ZETLOADER") ||
         EqualsIgnoringCase(folder_name, module_file_name);
}

const AppConfigField* FieldOfKey(std::string_view key) {
  for (const auto* field : kAppConfigFields) {
    if (field->key == key) return field;
  }
  return nullptr;
}

std::string GetConfigFileName(const std::string& host_major_version) {
  return "ZETLoad" + host_major_version + ".cfg";
}

// The file is read as a whole, so a failure to read it leaves no lines and so no record. A
// missing file and one that cannot be read both give no record, so the file is read straight
// away; only a failed read asks whether the file is there, to say which of the two it was.
std::string ConfigFilePath(const std::string& folder, const std::string& config_file_name) {
  return PathIn(folder, config_file_name);
}

std::shared_ptr<AppConfig> ReadAppConfig(platform::Platform& platform, const std::string& folder,
                                         const std::string& config_file_name) {
  try {
    const auto path = ConfigFilePath(folder, config_file_name);
    // Declared outside the inner try because the split lines are views into it and must not
    // outlive it.
    std::string text;
    try {
      text = ReadTextFile(platform, path);
    } catch (const std::exception&) {
      if (!FileExists(platform, path)) {
        Traced(
            [&] { return "folder " + folder + ": no " + config_file_name + ", no application"; });
        return nullptr;
      }
      // The file is there but could not be read: the outer handler traces the reason and returns
      // nullptr.
      throw;
    }

    std::shared_ptr<AppConfig> record;
    for (const auto& line : SplitConfigLines(text).lines) {
      auto reading = ReadConfigLine(line.text);
      // Only the value is moved out of the reading here; the trace below still needs its key and
      // written_key.
      if (reading.form == ConfigLineReading::Form::Setting) ApplySetting(reading, record);
      Traced([&]() -> std::string {
        const auto where = path + " line " + std::to_string(line.editor_line) + ": ignored, ";
        switch (reading.form) {
          case ConfigLineReading::Form::NoEquals:
            return where + "no \"=\"";
          case ConfigLineReading::Form::SeveralEquals:
            return where + "more than one \"=\"";
          case ConfigLineReading::Form::Setting:
            if (IsAppConfigKey(reading.key)) return {};
            return where + "unknown key \"" + std::string(reading.written_key) + "\"";
          default:
            return {};
        }
      });
    }

    if (!record || TrimmedView(record->AppName).empty()) {
      Traced(
          [&] { return "folder " + folder + ": " + config_file_name + " names no application"; });
      return nullptr;
    }
    Traced([&] {
      return "folder " + folder + ": application " + record->AppName + " (AUTOLOAD \"" +
             record->AutoLoad + "\")";
    });
    // No key sets the folder; it comes from the caller, so the file cannot change it.
    record->AppDirName = folder;
    return record;
  } catch (const std::exception& error) {
    Traced([&] {
      return "folder " + folder + ": " + config_file_name + " cannot be read: " + error.what();
    });
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace zet::catalogue
