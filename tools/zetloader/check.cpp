/*
 * Examines an installation folder by folder and reports what the loader would skip, read otherwise
 * or fail on. CheckInstallationReport runs CheckInstallation for each host version, then adds the
 * update profiles and the registered classes; RunCheck prints the result as text or JSON and turns
 * the warning count into the exit code. Within a folder the raw configuration text is checked
 * first, because that pass yields the line numbers which the later checks of the parsed record
 * attach to their warnings. Warnings stay at the level they concern (folder, host version, update
 * profile or whole report), and the WarningCount methods add them up.
 */
#include "tools/zetloader/check.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>

#include "catalogue/config_lines.h"
#include "catalogue/discovery.h"
#include "catalogue/start_up_facts.h"
#include "dialog/f_main.h"
#include "loading/host_operations.h"
#include "loading/load_sequence.h"
#include "ports/platform.h"
#include "support/error.h"
#include "support/filesystem.h"
#include "support/text.h"
#include "update/updater.h"

namespace zet::tools {
namespace {

// Nothing is escaped, so Windows paths keep their single backslashes in the messages.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string FileName(const std::string& path) { return GetField(path, -1, "\\"); }

// Spaces and tabs off both ends: to name the key a tab has spoilt.
std::string WithoutBlanksAndTabs(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  // Text made up of blanks and tabs alone has no first character to keep; without this return,
  // npos would reach substr and throw.
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The word a line starts with, upper-cased: "LispLoad x.lsp" -> LISPLOAD.
std::string LeadingWord(const std::string& line) {
  std::string word;
  // For a blank line the search gives npos, which is never below the size, so the loop does not
  // run and the word is empty. The word ends at the first character that is not an ASCII letter:
  // "AppName: x" gives APPNAME.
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
  // A reference to the caller's list, which must outlive this object; warnings land there at once,
  // with no final step.
  std::vector<CheckWarning>& warnings_;
  std::string path_;
  std::string name_;
};

// Edits (insert, delete, replace, swap two neighbours) that turn one text into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b. Row and
  // column 0 compare with the empty text, so they hold plain lengths, and the answer ends up in
  // the last cell.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + replace});
      // Two neighbours in swapped order cost one edit instead of two: "APPNAEM" is 1 away from
      // "APPNAME". Both indexes must be above 1, because the step looks back two rows and two
      // columns.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The one known key at most two edits away from an unknown one, "" when there is none or more
// than one is as near.
std::string NearestKey(const std::string& unknown) {
  std::string nearest;
  // Starting at 3 lets only distances 0 to 2 win.
  std::size_t best = 3;
  bool tie = false;
  for (const auto* field : catalogue::kAppConfigFields) {
    const std::string key(field->key);
    const auto distance = EditDistance(unknown, key);
    if (distance < best) {
      best = distance;
      nearest = key;
      // A closer key cancels an earlier tie. With distances 2, 2 and 1 the third key is returned;
      // with 2 and 2 alone the result is empty, since neither is the better guess.
      tie = false;
    } else if (distance == best) {
      tie = true;
    }
  }
  return tie ? std::string() : nearest;
}

std::string LineList(const std::vector<int>& lines) {
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
  }
  return text;
}

// The lines the reader skips or reads otherwise than their author meant. The reader's own rules
// decide; this only tells why a line counts for nothing. Returns, per key, the line whose value
// the reader keeps (the last setting of the key).
std::map<std::string, int> CheckConfigText(const std::string& path, const std::string& text,
                                           std::vector<CheckWarning>& warnings) {
  FileWarnings file(warnings, path);
  std::map<std::string, int> key_lines;
  const auto config = catalogue::SplitConfigLines(text);
  if (!config.lone_line_feeds.empty()) {
    // Without a single carriage return the entire file is one line to the loader, so the warning
    // names no line. Otherwise only certain lines are joined, and the warning points to the first
    // of them and lists all.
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
  // Remembers where each key was set first, for the repeated-key warning, while key_lines ends up
  // with the last place.
  std::map<std::string, int> first_setting;  // key -> line
  for (const auto& line : config.lines) {
    const auto reading = catalogue::ReadConfigLine(line.text);
    if (reading.form == Form::Setting && catalogue::IsAppConfigKey(reading.key)) {
      key_lines[reading.key] = line.editor_line;
    }
    // What a lone line feed does to a line is said above.
    if (line.text.find('\n') != std::string::npos) continue;
    if (reading.form == Form::Comment) continue;
    // Text without "=" is reported only if it begins with a known key, as in "LispLoad x.lsp". Any
    // other such line passes without a warning.
    if (reading.form == Form::NoEquals) {
      const auto word = LeadingWord(std::string(reading.trimmed));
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

    const std::string written_key(reading.written_key);
    const auto& key = reading.key;
    const auto& value = reading.value;
    // Has to come before the unknown-key check, which would otherwise report the same line less
    // precisely. "APPNAME<tab>= X" yields a key with the tab still in it; stripped, it is APPNAME,
    // so the tab is named as the cause. If the stripped word is no key either, the line falls
    // through to the next check.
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
      // A line such as "= x" gets its own wording, since there is no word to quote or to look up a
      // near key for.
      if (written_key.empty()) {
        file.Add("unknown-key", line.editor_line,
                 "no key before \"=\": the loader ignores the line");
        continue;
      }
      // The search uses the reading's key, while the message quotes what was written. "APNAME" is
      // one insertion away from APPNAME and can lead to that suggestion.
      const auto nearest = NearestKey(key);
      file.Add("unknown-key", line.editor_line,
               Quoted(written_key) + " is none of the twelve keys" +
                   (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)") +
                   ": the loader ignores the line");
      continue;
    }
    // Checked before the APPID rule, so an APPID whose "=" stands in the comment gets this
    // explanation and not a second one about its empty value.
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
  return key_lines;
}

// The loader puts a customisation file beside a menu source in its place for host 16.2. With a
// bare major version 16 the host may be 16.2.
bool TakesCustomisationFile(const std::string& host_version) {
  // True for "16" and "16.2", false for "16.1" and "17".
  return host_version == "16" || StartsWith(host_version, "16.2");
}

// Hosts before 16.2 load the compiled menu (".mnc") beside a named menu source themselves. With
// a bare major version 16 the host may be 16.0 or 16.1.
bool TakesCompiledMenu(const std::string& host_version) {
  // std::stoi throws when the text does not start with a number. RunCheck lets only versions
  // accepted by IsHostVersion through; a direct caller of CheckInstallation has to keep to the
  // same form. "15", "16" and "16.1" give true, "16.2" and "17" false.
  const auto major = std::stoi(GetField(host_version, 0, "."));
  return major < 16 || (major == 16 && !StartsWith(host_version, "16.2"));
}

// Which neighbouring files may stand in for a menu source that is not there. For a bare "16" both
// are set, so either file is enough to avoid a warning.
struct MenuTwins {
  bool customisation = false;
  bool compiled = false;
};

// An entry the loader joins to the application folder although it names a path of its own.
bool IsAbsoluteEntry(const std::string& file) {
  // The last test catches drive letters: "C:\x.lsp" has its colon in second place.
  return StartsWith(file, "\\") || StartsWith(file, "/") || (file.size() >= 2 && file[1] == ':');
}

bool LeadsUpwards(const std::string& file) {
  // Slashes are turned into backslashes first, so both spellings of a path split alike. Only a
  // whole part equal to ".." counts: "lib/../x.lsp" leads upwards, "a..b.lsp" does not.
  for (const auto& part : Split(ReplaceAll(file, "/", "\\"), "\\")) {
    if (Trim(part) == "..") return true;
  }
  return false;
}

// Checks one list field of a record entry by entry. The caller passes the line of the field's last
// setting, or 0 if the file has none, and all entries of the list are reported at that line.
void CheckEntries(platform::Platform& platform, const catalogue::AppConfig& record,
                  const catalogue::AppConfigField& list, MenuTwins twins, FileWarnings& file,
                  int line) {
  using catalogue::EntryKind;
  const bool with_symbols = list.form == catalogue::FieldForm::EntryListWithSymbols;
  // DVBUNLOAD names projects to take out of the host; they need not be installed.
  const bool must_exist = list.entries != EntryKind::ProjectsToUnload;
  // Split by the loading code's own function, so the entries checked here are divided by the same
  // rules.
  for (const auto& entry : loading::SplitListField(record.*list.text, with_symbols)) {
    const auto written = entry.symbol.empty() ? entry.file : entry.file + "|" + entry.symbol;
    const auto named = std::string(list.key) + " entry " + Quoted(written);
    if (with_symbols) {
      // An entry the loader skips ends here, so it gets no further warning about its path.
      if (entry.file.empty()) {
        file.Add("skipped-entry", line,
                 named + ": no file name before \"|\"; the loader skips the entry");
        continue;
      }
      if (!loading::IsPlainLispSymbol(entry.symbol)) {
        file.Add("skipped-entry", line,
                 named + ": " + Quoted(entry.symbol) +
                     " is not a plain LISP symbol (no blanks, parentheses, quotes, \";\", \"|\" or "
                     "control characters); the loader skips the entry");
        continue;
      }
    }

    const auto path = record.AppDirName + "\\" + entry.file;
    // With the folder C:\ZET\A, the entry "D:\x.lsp" becomes C:\ZET\A\D:\x.lsp. Whether that file
    // exists is said in the same warning, and the entry then ends, so it is not reported as
    // missing again.
    if (IsAbsoluteEntry(entry.file)) {
      file.Add("absolute-path", line,
               named +
                   " is a path of its own, but the loader joins every entry to the "
                   "application folder and takes " +
                   path + (FileExists(platform, path) ? "" : ", which does not exist"));
      continue;
    }
    // Does not end the entry: the joined path may be valid, so its existence is still checked and
    // a second warning can follow.
    if (LeadsUpwards(entry.file)) {
      file.Add("parent-folder", line,
               named +
                   " leads out of the application folder with \"..\"; the loader joins it "
                   "to the folder as it stands: " +
                   path);
    }
    if (!must_exist || FileExists(platform, path)) continue;
    std::string missing = named + ": no file " + path;
    if (list.entries == EntryKind::Menus) {
      // The names of the twins are compared with the upper-cased path. If a name comes out equal
      // to it, the entry has no twin of that kind, and looking for it would only repeat the search
      // above.
      const auto upper = UpperCase(path);
      if (twins.customisation) {
        const auto customisation = loading::CustomisationFileOf(path);
        if (customisation != upper) {
          // This continue leaves the whole entry: one twin that exists is enough. Otherwise its
          // name joins the message, which then lists each file looked for.
          if (FileExists(platform, customisation)) continue;
          missing += " nor " + customisation;
        }
      }
      if (twins.compiled) {
        // A source ...\TOOLS.MNS has the compiled twin ...\TOOLS.MNC; a path without .MNS stays
        // the same and is not looked up again.
        const auto compiled = ReplaceAll(upper, ".MNS", ".MNC");
        if (compiled != upper) {
          if (FileExists(platform, compiled)) continue;
          missing += " nor " + compiled;
        }
      }
    }
    // Added because this failure reaches beyond its own application: those later in the load order
    // are affected too.
    if (list.entries == EntryKind::Dlls) {
      missing +=
          "; its registration fails, and the loader stops there and loads no later "
          "application";
    }
    file.Add("missing-file", line, missing);
  }
}

// An AUTOLOAD that is not written as the whole number it reads as ("0.0", "00", "0 1").
bool IsPlainNumber(const std::string& text) {
  // "0" and "10" pass; the empty text, "007", "-1" and "1.5" do not, because of a leading zero or
  // a character that is no digit.
  if (text.empty()) return false;
  if (text == "0") return true;
  if (text.front() < '1' || text.front() > '9') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void CheckAutoload(const CheckedFolder& folder, FileWarnings& file) {
  const auto& record = *folder.record;
  const auto& autoload = record.AutoLoad;
  const auto line_at = folder.key_lines.find("AUTOLOAD");
  const int line = line_at == folder.key_lines.end() ? 0 : line_at->second;
  // A missing AUTOLOAD also means loaded without a check box, but it draws no warning here: only a
  // written value that looks like "off" without being "0" does.
  if (!catalogue::IsOffered(record) && !autoload.empty() && autoload != "0") {
    file.Add("always-loaded", line,
             "AUTOLOAD " + Quoted(autoload) +
                 " reads as 0, so there is no check box, but only the text \"0\" keeps an "
                 "application from loading: the loader always loads it (write AUTOLOAD = 0 to "
                 "keep it out, AUTOLOAD = 1 for a check box)");
  } else if (catalogue::IsOffered(record) && !IsPlainNumber(autoload)) {
    // For "0 1" the blank is skipped and the digits read as 1, so the message shows 1 beside the
    // text as written.
    const auto number = NumericReading(autoload);
    std::ostringstream reading;
    reading << number;
    file.Add("autoload-reads-otherwise", line,
             "AUTOLOAD " + Quoted(autoload) + " reads as the number " + reading.str() +
                 " (blanks inside are skipped, the first other character ends it): the "
                 "application gets a check box");
  }
}

// Needs a folder whose record is set and whose key_lines are filled, as CheckFolder leaves them,
// since both helpers dereference the record and look up lines.
void CheckRecord(platform::Platform& platform, const std::string& host_version,
                 CheckedFolder& folder) {
  FileWarnings file(folder.warnings, folder.config_file);
  CheckAutoload(folder, file);
  const MenuTwins twins{TakesCustomisationFile(host_version), TakesCompiledMenu(host_version)};
  // Walks the same field table that supplies the known keys, so a list field added there is
  // checked here as well. Fields that hold no entries are passed over.
  for (const auto* list : catalogue::kAppConfigFields) {
    // The loader loads no ARX modules: their entries make no difference to it.
    if (list->entries == catalogue::EntryKind::None ||
        list->entries == catalogue::EntryKind::ArxModules) {
      continue;
    }
    const auto line = folder.key_lines.find(std::string(list->key));
    CheckEntries(platform, *folder.record, *list, twins, file,
                 line == folder.key_lines.end() ? 0 : line->second);
  }
}

// If the platform cannot name its own module, the fixed name ZETLOADER is used instead, so the
// check goes on and can still recognise the loader's folder.
bool IsLoaderFolder(platform::Platform& platform, const std::string& folder) {
  try {
    return catalogue::IsLoaderFolder(folder, platform.Module().file_name);
  } catch (const std::exception&) {
    return catalogue::IsLoaderFolder(folder, "ZETLOADER");
  }
}

// Ends in one of three states: an unreadable file or a file without an application leaves the
// record empty and adds one warning for that, while a named application gets its record and the
// full set of checks. Callers have to test the record before using it.
CheckedFolder CheckFolder(platform::Platform& platform, const std::string& folder,
                          const std::string& host_version, const std::string& config_file_name) {
  CheckedFolder checked;
  checked.folder = folder;
  checked.config_file = folder + "\\" + config_file_name;
  const auto& path = checked.config_file;
  // Caught per folder, so one unreadable file costs only that folder's result and the rest of the
  // installation is still checked.
  try {
    checked.key_lines = CheckConfigText(path, ReadTextFile(platform, path), checked.warnings);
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
  // Requires a check box as well as the folder: a loader with AUTOLOAD = 0 is not marked, since
  // there is no box that could always be ticked.
  checked.loader_itself = catalogue::IsOffered(*checked.record) && IsLoaderFolder(platform, folder);
  CheckRecord(platform, host_version, checked);
  return checked;
}

void CheckApplicationNames(InstallationCheck& check) {
  // These pointers lead into check.folders and stay valid only while that vector does not grow, so
  // this runs after the last folder has been added.
  std::vector<CheckedFolder*> applications;
  for (auto& folder : check.folders) {
    if (folder.record) applications.push_back(&folder);
  }
  for (std::size_t later = 1; later < applications.size(); ++later) {
    auto& folder = *applications[later];
    const auto& name = folder.record->AppName;
    // Stops at the first earlier match, so each folder gets at most one warning. If three share a
    // name, the second and the third both refer to the first.
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      const auto& other = *applications[earlier];
      if (!EqualsIgnoringCase(name, other.record->AppName)) continue;
      const auto how = name == other.record->AppName ? "the same name as "
                                                     : "the same name (in another letter case) as ";
      FileWarnings file(folder.warnings, folder.config_file);
      // Indexing the map gives 0, the whole file, when no line is on record for the name.
      file.Add("same-name", folder.key_lines["APPNAME"],
               std::string(how) + Quoted(other.record->AppName) + " in " + other.folder +
                   ": both share one activation key per profile");
      break;
    }
  }

  int offered = 0;
  for (const auto* folder : applications) offered += catalogue::IsOffered(*folder->record) ? 1 : 0;
  // Exactly the maximum still fits; the warning starts one above it.
  if (offered > dialog::kMaxListedApplications) {
    check.warnings.push_back(
        {"too-many-applications",
         std::to_string(offered) + " applications get a check box, but the dialog lists at most " +
             std::to_string(dialog::kMaxListedApplications) +
             ": the start-up fails with \"Overflow\" before anything is loaded",
         "", 0});
  }
}

// Uses report.root for the updater's path, so the root must be set before this call.
void CheckUpdateProfiles(platform::Platform& platform, CheckReport& report) {
  const auto paths = update::GetUpdatePaths(platform);
  report.update_folder = paths.module_folder;
  // Where the dialog's "Update" looks for it in the standard installation.
  report.updater = report.root + "\\ZET_Update\\ZET_Update.exe";
  report.updater_present = FileExists(platform, report.updater);
  for (const auto& name : update::UpdateProfileNames(platform)) {
    CheckedUpdateProfile profile;
    profile.name = name;
    profile.parameter_file = update::UpdateParameterFile(paths, name);
    // An empty text covers both cases named in the message, which cannot be told apart here.
    if (update::ReadParameterText(platform, profile.parameter_file).empty()) {
      profile.warnings.push_back(
          {"empty-update-parameters",
           FileName(profile.parameter_file) +
               ": the first item is empty (or the file cannot be read): \"Update\" refuses this "
               "profile",
           profile.parameter_file, 0});
    }
    report.update_profiles.push_back(std::move(profile));
  }
  // A missing updater matters only when there is a profile to update; without one, it is merely
  // shown as missing in the printed report.
  if (!report.update_profiles.empty() && !report.updater_present) {
    report.warnings.push_back(
        {"missing-updater",
         "no updater " + report.updater + ": \"Update\" cannot start it for any update profile",
         report.updater, 0});
  }
}

// A registered class whose file is missing, or is another file than the installed package's.
void CheckRegistration(CheckReport& report) {
  // When no registration was passed in, the list is empty and nothing is reported.
  for (const auto& entry : report.registration.classes) {
    // A class without a server is no warning; PrintRegistration shows it as not registered or
    // without a server.
    if (entry.server.empty()) continue;
    const auto where = entry.prog_id + " (" + entry.view + " view)";
    // A missing file comes first, so it is not also called a different loader. The comparison with
    // the package is made only if an installed package is known.
    if (!entry.exists) {
      report.warnings.push_back({"registered-file-missing",
                                 where + " is registered to " + entry.server +
                                     ", which does not exist: hosts cannot create it",
                                 entry.server, 0});
    } else if (!report.registration.install_root.empty() && !entry.installed) {
      report.warnings.push_back(
          {"not-the-installed-loader",
           where + " is registered to " + entry.server + ", not to the loader installed in " +
               report.registration.install_root +
               ": repair the package (msiexec /i PACKAGE REINSTALL=ALL REINSTALLMODE=amus)",
           entry.server, 0});
    }
  }
}

// Three outcomes follow from two tests: with a check box, never loaded for exactly "0", and always
// loaded for anything else, including no AUTOLOAD at all. The setting is shown in brackets as
// written.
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

// The same three outcomes as ActivationText, but as fixed words without the setting, so that
// readers of the JSON can compare them.
const char* ActivationName(const catalogue::AppConfig& record) {
  if (catalogue::IsOffered(record)) return "check box";
  return record.AutoLoad == "0" ? "never loaded" : "always loaded";
}

nlohmann::json WarningsJson(const std::vector<CheckWarning>& warnings) {
  auto list = nlohmann::json::array();
  for (const auto& warning : warnings) {
    nlohmann::json item = {{"kind", warning.kind}, {"text", warning.text}};
    // File and line are left out when unknown, so a reader has to treat both as optional.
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

// Includes the warnings of the folders, so a caller must not add those again.
std::size_t InstallationCheck::WarningCount() const {
  auto count = warnings.size();
  for (const auto& folder : folders) count += folder.warnings.size();
  return count;
}

// Adds each version through its own count, which already holds its folders, and then the update
// profiles. RunCheck picks its exit code by this sum.
std::size_t CheckReport::WarningCount() const {
  auto count = warnings.size();
  for (const auto& version : versions) count += version.WarningCount();
  for (const auto& profile : update_profiles) count += profile.warnings.size();
  return count;
}

// Judges only the part before the first dot, so "16" and "16.2" pass, while "", "x16" and "12345"
// fail. At most four digits also means that std::stoi cannot overflow on an accepted version.
bool IsHostVersion(const std::string& version) {
  const auto major = GetField(version, 0, ".");
  if (major.empty() || major.size() > 4) return false;
  for (const char c : major) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

namespace {

std::string RootOfPlatform(platform::Platform& platform) {
  // No host: the development override of the root is not applied.
  const auto root = catalogue::InstallationRoot(platform, nullptr);
  // A missing root would list nothing and look like an empty installation.
  if (platform.GetPathKind(root) != platform::PathKind::Folder) {
    throw Error("The installation root " + root + " is no readable folder.");
  }
  return root;
}

}  // namespace

namespace {

// The host major versions a folder has a configuration file for (ZETLoad<N>.cfg), as listed.
std::vector<int> ConfiguredMajors(platform::Platform& platform, const std::string& folder) {
  std::vector<int> majors;
  for (const auto& entry : platform.ListDirectory(folder + "\\ZETLoad*.cfg")) {
    if (entry.is_folder) continue;
    const auto upper = UpperCase(entry.name);
    // Cuts off the 7 characters of ZETLOAD and the 4 of .CFG: ZETLOAD16.CFG has 13, which leaves
    // 13 - 7 - 4 = 2, the text "16".
    const auto number = upper.substr(7, upper.size() - 7 - 4);
    // A name with a dot such as ZETLoad16.2.cfg would pass IsHostVersion, but only plain major
    // versions count here, so it is ruled out separately.
    if (!IsHostVersion(number) || number.find('.') != std::string::npos) continue;
    const int major = std::stoi(number);
    // "ZETLoad016.cfg" is no file the loader asks for.
    if (std::to_string(major) == number) majors.push_back(major);
  }
  return majors;
}

// A folder with a configuration file for other host versions but none for this one: a host of
// this version loads nothing from it, which matters above all for the loader's own folder.
void CheckFolderWithoutConfiguration(platform::Platform& platform, const std::string& folder,
                                     InstallationCheck& check) {
  const auto majors = ConfiguredMajors(platform, folder);
  // A folder without any configuration file is not taken for an application and is passed over
  // silently.
  if (majors.empty()) return;
  const auto missing = folder + "\\" + check.config_file_name;
  const auto version = GetField(check.host_version, 0, ".");
  // One existing file is enough as evidence in the message, so the first one listed is named even
  // if there are more.
  const auto present = catalogue::GetConfigFileName(std::to_string(majors.front()));
  // Both warnings go to the version's own list, because a folder without the wanted file gets no
  // CheckedFolder entry.
  if (IsLoaderFolder(platform, folder)) {
    check.warnings.push_back({"loader-without-configuration",
                              "the loader's own folder " + folder + " has " + present + " but no " +
                                  check.config_file_name + ": a host of version " + version +
                                  " loads nothing of the loader itself (its LISP file, its "
                                  "check box)",
                              missing, 0});
    return;
  }
  check.warnings.push_back({"application-without-configuration",
                            "folder " + folder + " has " + present + " but no " +
                                check.config_file_name + ": a host of version " + version +
                                " does not load this application",
                            missing, 0});
}

}  // namespace

InstallationCheck CheckInstallation(platform::Platform& platform, const std::string& host_version) {
  InstallationCheck check;
  check.host_version = host_version;
  check.root = RootOfPlatform(platform);
  // The file name depends on the major version alone: "16.2" and "16" look for the same file. The
  // full version still goes to CheckFolder, where it decides which menu twins count.
  check.config_file_name = catalogue::GetConfigFileName(GetField(host_version, 0, "."));

  for (const auto& folder : catalogue::CandidateFolders(platform, check.root)) {
    if (!FileExists(platform, folder + "\\" + check.config_file_name)) {
      CheckFolderWithoutConfiguration(platform, folder, check);
      continue;
    }
    check.folders.push_back(CheckFolder(platform, folder, host_version, check.config_file_name));
  }
  // Comes after the loop because it compares the folders with each other and counts the check
  // boxes of all of them.
  CheckApplicationNames(check);
  return check;
}

std::vector<std::string> ConfiguredHostVersions(platform::Platform& platform,
                                                const std::string& root) {
  std::vector<int> majors;
  for (const auto& folder : catalogue::CandidateFolders(platform, root)) {
    for (const int major : ConfiguredMajors(platform, folder)) {
      // Several folders usually serve the same versions, so each major is kept once.
      if (std::find(majors.begin(), majors.end(), major) == majors.end()) majors.push_back(major);
    }
  }
  // Sorted as numbers, which puts 9 before 16; as texts, "16" would come first.
  std::sort(majors.begin(), majors.end());
  std::vector<std::string> versions;
  for (const int major : majors) versions.push_back(std::to_string(major));
  return versions;
}

CheckReport CheckInstallationReport(platform::Platform& platform,
                                    const std::vector<std::string>& host_versions,
                                    std::optional<RegistrationReport> registration) {
  CheckReport report;
  // Records that a registration was passed in, even one without classes. The output needs this to
  // tell "not read" from "none found".
  report.registration_read = registration.has_value();
  if (registration) report.registration = std::move(*registration);
  report.root = RootOfPlatform(platform);
  // Versions named by the caller are taken as they are; only an empty list is replaced by the
  // versions the folders are configured for.
  const auto versions =
      host_versions.empty() ? ConfiguredHostVersions(platform, report.root) : host_versions;
  for (const auto& version : versions) {
    report.versions.push_back(CheckInstallation(platform, version));
  }
  // Reached only if the caller named no version and no folder supplied one, since named versions
  // are checked even when no file fits them.
  if (versions.empty()) {
    report.warnings.push_back(
        {"no-configuration-files",
         "no folder below the root holds a configuration file (ZETLoad<N>.cfg): the loader finds "
         "no application for any host",
         "", 0});
  }
  CheckUpdateProfiles(platform, report);
  CheckRegistration(report);
  return report;
}

namespace {

// The singular is for exactly 1: "1 warning", but "0 warnings" and "2 warnings".
std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::size_t ApplicationCount(const InstallationCheck& check) {
  std::size_t count = 0;
  // Folders whose file was unreadable or named no application are listed but not counted.
  for (const auto& folder : check.folders) count += folder.record ? 1 : 0;
  return count;
}

void PrintVersion(const InstallationCheck& check, std::ostream& out) {
  out << "Host version: " << check.host_version << " (configuration files "
      << check.config_file_name << ")\n";
  for (const auto& folder : check.folders) {
    out << "\n";
    if (folder.record) {
      out << folder.record->AppName << "\n";
      out << "  folder: " << folder.folder << "\n";
      out << "  activation: " << ActivationText(folder) << "\n";
    } else {
      out << "(no application) " << folder.folder << "\n";
    }
    PrintWarnings(folder.warnings, "  ", out);
  }
  // Warnings about the version as a whole follow its folders without indentation, set off by a
  // blank line.
  if (!check.warnings.empty()) out << "\n";
  PrintWarnings(check.warnings, "", out);
}

void PrintRegistration(const RegistrationReport& registration, std::ostream& out) {
  if (registration.classes.empty()) {
    out << "\nRegistered classes: none (no Windows registry on this system)\n";
    return;
  }
  out << "\nRegistered classes (installed package: "
      << (registration.install_root.empty() ? std::string("none")
                                            : "root " + registration.install_root)
      << "):\n";
  for (const auto& entry : registration.classes) {
    out << "  " << entry.view << " view: " << entry.prog_id;
    // Each line follows the chain from ProgID to CLSID to server file and ends at the first link
    // that is absent, so bitness and origin are shown only for a file that exists.
    if (entry.clsid.empty()) {
      out << ": not registered\n";
      continue;
    }
    out << " -> " << entry.clsid << " -> ";
    if (entry.server.empty()) {
      out << "no server registered\n";
      continue;
    }
    out << entry.server << " (";
    if (!entry.exists) {
      out << "missing";
    } else {
      out << (entry.bitness.empty() ? std::string("unknown bitness") : entry.bitness) << ", "
          << (entry.installed ? "the installed loader" : "not the installed loader");
    }
    out << ")\n";
  }
}

}  // namespace

// Goes from the versions down to the report's own warnings and ends with a summary, so the totals
// stand last however long the listing is.
void PrintCheck(const CheckReport& report, std::ostream& out) {
  out << "Installation root: " << report.root << "\n";
  for (const auto& version : report.versions) {
    out << "\n";
    PrintVersion(version, out);
  }

  out << "\nUpdate profiles in " << report.update_folder << ":";
  if (report.update_profiles.empty()) out << " none";
  out << "\n";
  for (const auto& profile : report.update_profiles) {
    out << "  " << profile.name << "\n";
    PrintWarnings(profile.warnings, "    ", out);
  }
  out << "Updater: " << report.updater << (report.updater_present ? "" : " (missing)") << "\n";
  if (report.registration_read) PrintRegistration(report.registration, out);
  if (!report.warnings.empty()) out << "\n";
  PrintWarnings(report.warnings, "", out);

  std::string applications;
  // A single version needs no label. Several are joined with theirs, as in "2 applications for
  // host 16, 1 application for host 17".
  if (report.versions.size() == 1) {
    applications = Counted(ApplicationCount(report.versions[0]), "application", "applications");
  } else {
    for (const auto& version : report.versions) {
      applications += (applications.empty() ? "" : ", ") +
                      Counted(ApplicationCount(version), "application", "applications") +
                      " for host " + version.host_version;
    }
    if (applications.empty()) applications = "no applications";
  }
  const auto warnings = report.WarningCount();
  out << "\n"
      << applications << ", "
      << (warnings == 0 ? std::string("no warnings") : Counted(warnings, "warning", "warnings"))
      << "\n";
}

// Splits the folders into two arrays by whether they have a record, so each item under
// applications has a name and settings to show.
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
  return {
      {"host_version", check.host_version},
      {"configuration_file", check.config_file_name},
      {"applications", std::move(applications)},
      {"folders_without_application", std::move(without_application)},
      {"warnings", WarningsJson(check.warnings)},
      {"warning_count", check.WarningCount()},
  };
}

// Wraps the per-version objects of the other overload. The warnings array holds only those of the
// report itself, while warning_count covers all levels, so the two may differ.
nlohmann::json CheckJson(const CheckReport& report) {
  auto versions = nlohmann::json::array();
  for (const auto& version : report.versions) versions.push_back(CheckJson(version));
  auto profiles = nlohmann::json::array();
  for (const auto& profile : report.update_profiles) {
    profiles.push_back({{"name", profile.name},
                        {"parameter_file", profile.parameter_file},
                        {"warnings", WarningsJson(profile.warnings)}});
  }
  // Built in any case, but written only if a registration was read: the result is null when none
  // was, and an empty array when one was read and held no classes.
  auto classes = nlohmann::json::array();
  for (const auto& entry : report.registration.classes) {
    classes.push_back({{"view", entry.view},
                       {"prog_id", entry.prog_id},
                       {"clsid", entry.clsid},
                       {"server", entry.server},
                       {"bitness", entry.bitness},
                       {"exists", entry.exists},
                       {"installed", entry.installed}});
  }
  return {
      {"root", report.root},
      {"host_versions", std::move(versions)},
      {"update_folder", report.update_folder},
      {"update_profiles", std::move(profiles)},
      {"updater", {{"file", report.updater}, {"present", report.updater_present}}},
      {"install_root", report.registration.install_root},
      {"registered_classes",
       report.registration_read ? nlohmann::json(std::move(classes)) : nlohmann::json(nullptr)},
      {"warnings", WarningsJson(report.warnings)},
      {"warning_count", report.WarningCount()},
  };
}

int RunCheck(platform::Platform& platform, const std::vector<std::string>& host_versions, bool json,
             std::ostream& out, std::ostream& notes, const RegistrationReport* registration) {
  // All versions are checked before any work starts, so one bad argument yields a message and no
  // partial report.
  for (const auto& version : host_versions) {
    if (!IsHostVersion(version)) {
      notes << "zetloader check: " << Quoted(version)
            << " is no host version (a major version such as 16, or 16.2)\n";
      return kCheckUsage;
    }
  }
  CheckReport report;
  // A root that is no readable folder arrives here as an exception and ends with the usage code,
  // not with a report that would look like an empty installation.
  try {
    report = CheckInstallationReport(platform, host_versions,
                                     registration ? std::optional(*registration) : std::nullopt);
  } catch (const std::exception& error) {
    notes << "zetloader check: " << error.what() << "\n";
    return kCheckUsage;
  }
  if (json) {
    // File names and configuration text may hold bytes that are not valid UTF-8; these are
    // replaced, where the default handler would throw.
    out << CheckJson(report).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    PrintCheck(report, out);
  }
  // A single warning at any level is enough for the warnings code, whichever output form was
  // chosen.
  return report.WarningCount() == 0 ? kCheckClean : kCheckWarnings;
}

}  // namespace zet::tools
