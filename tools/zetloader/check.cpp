#include "tools/zetloader/check.h"

#include <map>
#include <ostream>
#include <utility>

#include "catalogue/config_lines.h"
#include "catalogue/discovery.h"
#include "dialog/f_main.h"
#include "loader/application.h"
#include "loading/host_operations.h"
#include "loading/load_sequence.h"
#include "platform/platform.h"
#include "support/error.h"
#include "support/filesystem.h"
#include "support/text.h"
#include "update/updater.h"

namespace zet::tools {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string FileName(const std::string& path) { return GetField(path, -1, "\\"); }

// Spaces and tabs off both ends: to name the key a tab has spoilt.
std::string WithoutBlanksAndTabs(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The word a line starts with, upper-cased: "LispLoad x.lsp" -> LISPLOAD.
std::string LeadingWord(const std::string& line) {
  std::string word;
  for (auto at = line.find_first_not_of(" \t"); at < line.size(); ++at) {
    const char c = line[at];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
    word += c;
  }
  return UpperCase(word);
}

// The warnings about one file, each led by the file's name and the line.
class FileWarnings {
 public:
  FileWarnings(std::vector<CheckWarning>& warnings, std::string path)
      : warnings_(warnings), path_(std::move(path)), name_(FileName(path_)) {}

  void Add(const char* kind, int line, const std::string& text) {
    const auto where = line > 0 ? name_ + " line " + std::to_string(line) : name_;
    warnings_.push_back({kind, where + ": " + text, path_, line});
  }

 private:
  std::vector<CheckWarning>& warnings_;
  std::string path_;
  std::string name_;
};

std::string LineList(const std::vector<int>& lines) {
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
  }
  return text;
}

// The lines the reader skips or reads otherwise than their author meant. The reader's own rules
// decide; this only tells why a line counts for nothing.
void CheckConfigText(const std::string& path, const std::string& text,
                     std::vector<CheckWarning>& warnings) {
  FileWarnings file(warnings, path);
  const auto config = catalogue::SplitConfigLines(text);
  if (!config.lone_line_feeds.empty()) {
    if (config.carriage_returns == 0) {
      file.Add("line-feeds-only", 0,
               "lines end in a line feed alone; the loader ends lines only at CR or CR LF, so it "
               "reads the whole file as one line");
    } else {
      file.Add("mixed-line-ends", config.lone_line_feeds.front(),
               LineList(config.lone_line_feeds) +
                   " end in a line feed without a carriage return; the loader reads each of them "
                   "together with the next line as one line");
    }
  }

  using Form = catalogue::ConfigLineReading::Form;
  std::map<std::string, int> first_setting;  // key -> line
  for (const auto& line : config.lines) {
    // What a lone line feed does to a line is said above.
    if (line.text.find('\n') != std::string::npos) continue;
    const auto reading = catalogue::ReadConfigLine(line.text);
    if (reading.form == Form::Comment) continue;
    if (reading.form == Form::NoEquals) {
      const auto word = LeadingWord(reading.trimmed);
      if (catalogue::IsAppConfigKey(word)) {
        file.Add("no-equals", line.editor_line,
                 word + " without \"=\": the loader ignores the line");
      }
      continue;
    }
    if (reading.form == Form::SeveralEquals) {
      file.Add("several-equals", line.editor_line,
               "more than one \"=\" (one in a trailing comment counts too): the loader ignores "
               "the line");
      continue;
    }

    const auto& written_key = reading.written_key;
    const auto& key = reading.key;
    const auto& value = reading.value;
    if (key.find('\t') != std::string::npos) {
      const auto bare_key = UpperCase(WithoutBlanksAndTabs(written_key));
      if (catalogue::IsAppConfigKey(bare_key)) {
        file.Add("tab-in-key", line.editor_line,
                 "a tab stands next to the key " + bare_key +
                     " (only blanks are trimmed, tabs stay in the key): the loader ignores the "
                     "line");
        continue;
      }
    }
    if (!catalogue::IsAppConfigKey(key)) {
      file.Add(
          "unknown-key", line.editor_line,
          written_key.empty()
              ? "no key before \"=\": the loader ignores the line"
              : Quoted(written_key) + " is none of the twelve keys: the loader ignores the line");
      continue;
    }
    if (reading.equals_in_comment) {
      file.Add("equals-in-comment", line.editor_line,
               "the \"=\" stands in the trailing comment: the loader sets " + key +
                   " to the empty value");
    } else if (key == "APPID" && !catalogue::ParseAppId(value)) {
      file.Add("app-id-not-a-number", line.editor_line,
               "APPID " + Quoted(value) +
                   " is not a 32-bit number: the loader leaves AppID at its earlier value");
    }
    const auto [first, is_first] = first_setting.emplace(key, line.editor_line);
    if (!is_first) {
      file.Add("repeated-key", line.editor_line,
               key + " is set again (first in line " + std::to_string(first->second) +
                   "): only the last value counts");
    }
  }
}

enum class EntryKind { Plain, Menu, Lisp, Dll };

struct ListField {
  const char* key;
  std::string catalogue::AppConfig::*field;
  EntryKind kind;
};

// DVBUNLOAD names projects to take out of the host; they need not be installed.
constexpr ListField kCheckedLists[] = {
    {"MENULOAD", &catalogue::AppConfig::MenuLoad, EntryKind::Menu},
    {"LISPLOAD", &catalogue::AppConfig::LispLoad, EntryKind::Lisp},
    {"VLXLOAD", &catalogue::AppConfig::VlxLoad, EntryKind::Lisp},
    {"DVBLOAD", &catalogue::AppConfig::DvbLoad, EntryKind::Plain},
    {"DLLREGISTER", &catalogue::AppConfig::DLLRegister, EntryKind::Dll},
};

// The loader puts a customisation file beside a menu source in its place for host 16.2. With a
// bare major version 16 the host may be 16.2.
bool TakesCustomisationFile(const std::string& host_version) {
  return host_version == "16" || StartsWith(host_version, "16.2");
}

void CheckEntries(platform::Platform& platform, const catalogue::AppConfig& record,
                  const ListField& list, bool customisation_counts,
                  std::vector<CheckWarning>& warnings) {
  for (const auto& entry :
       loading::SplitListField(record.*list.field, list.kind == EntryKind::Lisp)) {
    const auto written = entry.symbol.empty() ? entry.file : entry.file + "|" + entry.symbol;
    const auto named = std::string(list.key) + " entry " + Quoted(written);
    if (list.kind == EntryKind::Lisp) {
      if (entry.file.empty()) {
        warnings.push_back({"skipped-entry",
                            named + ": no file name before \"|\"; the loader skips the entry", "",
                            0});
        continue;
      }
      if (!loading::IsPlainLispSymbol(entry.symbol)) {
        warnings.push_back(
            {"skipped-entry",
             named + ": " + Quoted(entry.symbol) +
                 " is not a plain LISP symbol (no blanks, parentheses, quotes, \";\", \"|\" or "
                 "control characters); the loader skips the entry",
             "", 0});
        continue;
      }
    }

    const auto path = record.AppDirName + "\\" + entry.file;
    if (FileExists(platform, path)) continue;
    std::string missing = named + ": no file " + path;
    if (list.kind == EntryKind::Menu && customisation_counts) {
      const auto customisation = loading::CustomisationFileOf(path);
      if (customisation != UpperCase(path)) {
        if (FileExists(platform, customisation)) continue;
        missing += " nor " + customisation;
      }
    }
    if (list.kind == EntryKind::Dll) {
      missing +=
          "; its registration fails, and the loader stops there and loads no later "
          "application";
    }
    warnings.push_back({"missing-file", missing, path, 0});
  }
}

void CheckRecord(platform::Platform& platform, const catalogue::AppConfig& record,
                 bool customisation_counts, std::vector<CheckWarning>& warnings) {
  if (!catalogue::IsOffered(record) && !record.AutoLoad.empty() && record.AutoLoad != "0") {
    warnings.push_back({"always-loaded",
                        "AUTOLOAD " + Quoted(record.AutoLoad) +
                            " reads as 0, so there is no check box, but only the text \"0\" "
                            "keeps an application from loading: the loader always loads it",
                        "", 0});
  }
  for (const auto& list : kCheckedLists) {
    CheckEntries(platform, record, list, customisation_counts, warnings);
  }
}

bool IsLoaderFolder(platform::Platform& platform, const std::string& folder) {
  try {
    return catalogue::IsLoaderFolder(folder, platform.Module().file_name);
  } catch (const std::exception&) {
    return catalogue::IsLoaderFolder(folder, "ZETLOADER");
  }
}

CheckedFolder CheckFolder(platform::Platform& platform, const std::string& folder,
                          const std::string& host_version, const std::string& config_file_name) {
  CheckedFolder checked;
  checked.folder = folder;
  const auto path = folder + "\\" + config_file_name;
  try {
    CheckConfigText(path, ReadTextFile(platform, path), checked.warnings);
  } catch (const std::exception& error) {
    checked.warnings.push_back(
        {"unreadable-file", FileName(path) + " cannot be read: " + error.what(), path, 0});
    return checked;
  }
  checked.record = catalogue::ReadAppConfig(platform, folder, config_file_name);
  if (!checked.record) {
    checked.warnings.push_back(
        {"no-application",
         FileName(path) + " names no application (APPNAME missing or blank): the loader skips "
                          "the folder",
         path, 0});
    return checked;
  }
  checked.loader_itself = catalogue::IsOffered(*checked.record) && IsLoaderFolder(platform, folder);
  CheckRecord(platform, *checked.record, TakesCustomisationFile(host_version), checked.warnings);
  return checked;
}

void CheckApplicationNames(InstallationCheck& check) {
  std::vector<CheckedFolder*> applications;
  for (auto& folder : check.folders) {
    if (folder.record) applications.push_back(&folder);
  }
  for (std::size_t later = 1; later < applications.size(); ++later) {
    const auto& name = applications[later]->record->AppName;
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      const auto& other = *applications[earlier];
      if (!EqualsIgnoringCase(name, other.record->AppName)) continue;
      const auto how = name == other.record->AppName ? "the same name as "
                                                     : "the same name (in another letter case) as ";
      applications[later]->warnings.push_back({"same-name",
                                               std::string(how) + Quoted(other.record->AppName) +
                                                   " in " + other.folder +
                                                   ": both share one activation key per profile",
                                               "", 0});
      break;
    }
  }

  int offered = 0;
  for (const auto* folder : applications) offered += catalogue::IsOffered(*folder->record) ? 1 : 0;
  if (offered > dialog::kMaxListedApplications) {
    check.warnings.push_back(
        {"too-many-applications",
         std::to_string(offered) + " applications get a check box, but the dialog lists at most " +
             std::to_string(dialog::kMaxListedApplications) +
             ": the start-up fails with \"Overflow\" before anything is loaded",
         "", 0});
  }
}

void CheckUpdateProfiles(platform::Platform& platform, InstallationCheck& check) {
  const auto paths = update::GetUpdatePaths(platform);
  check.update_folder = paths.module_folder;
  for (const auto& name : update::UpdateProfileNames(platform)) {
    CheckedUpdateProfile profile;
    profile.name = name;
    profile.parameter_file = update::UpdateParameterFile(paths, name);
    if (update::ReadParameterText(platform, profile.parameter_file).empty()) {
      profile.warnings.push_back(
          {"empty-update-parameters",
           FileName(profile.parameter_file) +
               ": the first item is empty (or the file cannot be read): \"Update\" refuses this "
               "profile",
           profile.parameter_file, 0});
    }
    check.update_profiles.push_back(std::move(profile));
  }
}

std::string ActivationText(const CheckedFolder& folder) {
  const auto& autoload = folder.record->AutoLoad;
  const auto setting = autoload.empty() ? std::string("no AUTOLOAD") : "AUTOLOAD = " + autoload;
  if (catalogue::IsOffered(*folder.record)) {
    return folder.loader_itself ? "check box, always ticked: the loader itself (" + setting + ")"
                                : "check box (" + setting + ")";
  }
  if (autoload == "0") return "never loaded (" + setting + ")";
  return "always loaded, no check box (" + setting + ")";
}

const char* ActivationName(const catalogue::AppConfig& record) {
  if (catalogue::IsOffered(record)) return "check box";
  return record.AutoLoad == "0" ? "never loaded" : "always loaded";
}

nlohmann::json WarningsJson(const std::vector<CheckWarning>& warnings) {
  auto list = nlohmann::json::array();
  for (const auto& warning : warnings) {
    nlohmann::json item = {{"kind", warning.kind}, {"text", warning.text}};
    if (!warning.file.empty()) item["file"] = warning.file;
    if (warning.line > 0) item["line"] = warning.line;
    list.push_back(std::move(item));
  }
  return list;
}

void PrintWarnings(const std::vector<CheckWarning>& warnings, const char* indent,
                   std::ostream& out) {
  for (const auto& warning : warnings) out << indent << "warning: " << warning.text << "\n";
}

}  // namespace

std::size_t InstallationCheck::WarningCount() const {
  auto count = warnings.size();
  for (const auto& folder : folders) count += folder.warnings.size();
  for (const auto& profile : update_profiles) count += profile.warnings.size();
  return count;
}

bool IsHostVersion(const std::string& version) {
  const auto major = GetField(version, 0, ".");
  if (major.empty()) return false;
  for (const char c : major) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

InstallationCheck CheckInstallation(platform::Platform& platform, const std::string& host_version) {
  InstallationCheck check;
  check.host_version = host_version;
  check.root = loader::RootOfModuleFolder(platform.Module().folder);
  // A missing root would list nothing and look like an empty installation.
  if (platform.GetPathKind(check.root) != platform::PathKind::Folder) {
    throw Error("The installation root " + check.root + " is no readable folder.");
  }
  check.config_file_name = catalogue::GetConfigFileName(GetField(host_version, 0, "."));

  for (const auto& folder : catalogue::CandidateFolders(platform, check.root)) {
    // Folders without a file for this version are no applications here, and that is normal.
    if (!FileExists(platform, folder + "\\" + check.config_file_name)) continue;
    check.folders.push_back(CheckFolder(platform, folder, host_version, check.config_file_name));
  }
  CheckApplicationNames(check);
  CheckUpdateProfiles(platform, check);
  return check;
}

void PrintCheck(const InstallationCheck& check, std::ostream& out) {
  out << "Installation root: " << check.root << "\n";
  out << "Host version: " << check.host_version << " (configuration files "
      << check.config_file_name << ")\n";

  int applications = 0;
  for (const auto& folder : check.folders) {
    out << "\n";
    if (folder.record) {
      ++applications;
      out << folder.record->AppName << "\n";
      out << "  folder: " << folder.folder << "\n";
      out << "  activation: " << ActivationText(folder) << "\n";
    } else {
      out << "(no application) " << folder.folder << "\n";
    }
    PrintWarnings(folder.warnings, "  ", out);
  }

  out << "\nUpdate profiles in " << check.update_folder << ":";
  if (check.update_profiles.empty()) out << " none";
  out << "\n";
  for (const auto& profile : check.update_profiles) {
    out << "  " << profile.name << "\n";
    PrintWarnings(profile.warnings, "    ", out);
  }

  if (!check.warnings.empty()) out << "\n";
  PrintWarnings(check.warnings, "", out);

  const auto warnings = check.WarningCount();
  out << "\n"
      << applications << (applications == 1 ? " application, " : " applications, ")
      << (warnings == 0 ? std::string("no warnings")
                        : std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings"))
      << "\n";
}

nlohmann::json CheckJson(const InstallationCheck& check) {
  auto applications = nlohmann::json::array();
  auto without_application = nlohmann::json::array();
  for (const auto& folder : check.folders) {
    if (!folder.record) {
      without_application.push_back(
          {{"folder", folder.folder}, {"warnings", WarningsJson(folder.warnings)}});
      continue;
    }
    const auto& record = *folder.record;
    applications.push_back({
        {"name", record.AppName},
        {"folder", folder.folder},
        {"description", record.AppDescription},
        {"app_id", record.AppID},
        {"autoload", record.AutoLoad},
        {"activation", ActivationName(record)},
        {"loader_itself", folder.loader_itself},
        {"warnings", WarningsJson(folder.warnings)},
    });
  }
  auto profiles = nlohmann::json::array();
  for (const auto& profile : check.update_profiles) {
    profiles.push_back({{"name", profile.name},
                        {"parameter_file", profile.parameter_file},
                        {"warnings", WarningsJson(profile.warnings)}});
  }
  return {
      {"root", check.root},
      {"host_version", check.host_version},
      {"configuration_file", check.config_file_name},
      {"applications", std::move(applications)},
      {"folders_without_application", std::move(without_application)},
      {"update_folder", check.update_folder},
      {"update_profiles", std::move(profiles)},
      {"warnings", WarningsJson(check.warnings)},
      {"warning_count", check.WarningCount()},
  };
}

int RunCheck(platform::Platform& platform, const std::string& host_version, bool json,
             std::ostream& out, std::ostream& notes) {
  if (!IsHostVersion(host_version)) {
    notes << "zetloader check: " << Quoted(host_version)
          << " is no host version (a major version such as 16, or 16.2)\n";
    return kCheckUsage;
  }
  InstallationCheck check;
  try {
    check = CheckInstallation(platform, host_version);
  } catch (const std::exception& error) {
    notes << "zetloader check: " << error.what() << "\n";
    return kCheckUsage;
  }
  if (json) {
    out << CheckJson(check).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    PrintCheck(check, out);
  }
  return check.WarningCount() == 0 ? kCheckClean : kCheckWarnings;
}

}  // namespace zet::tools
