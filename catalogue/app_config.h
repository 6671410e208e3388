#pragma once

// One application's record, read from its configuration file in the application folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zet::platform {
class Platform;
}

namespace zet::catalogue {

struct AppConfig {
  std::string AppDirName;
  std::int32_t AppID = 0;
  std::string AppName;
  std::string AppDescription;
  std::string AutoLoad;
  std::string BaseAcadApp;
  std::string MenuLoad;
  std::string LispLoad;
  std::string VlxLoad;
  std::string ArxLoad;
  std::string DvbLoad;
  std::string DvbUnLoad;
  std::string DLLRegister;
  std::int16_t FormIndex = 0;  // index of the record's check box in the dialog, 0 for none
  // The activation last shown in the record's check box or chosen in it, "1" or "0" (empty
  // before the first): what clients see as AutoLoad of a record with a check box. The stages
  // decide by the activation table, never by this copy.
  std::string activation_shown;
};

// The records in discovery order, without keys.
using AppConfColl = std::vector<std::shared_ptr<AppConfig>>;

// The name of the configuration files for a host major version: "ZETLoad" + version + ".cfg".
std::string GetConfigFileName(const std::string& host_major_version);

// The configuration file of a folder: `folder` + "\" + `config_file_name`.
std::string ConfigFilePath(const std::string& folder, const std::string& config_file_name);

// Reads ConfigFilePath(folder, config_file_name). Returns nullptr when there is no such file, it
// cannot be read, or it names no application (APPNAME missing or blank). Never raises.
std::shared_ptr<AppConfig> ReadAppConfig(platform::Platform& platform, const std::string& folder,
                                         const std::string& config_file_name);

// An APPID value as the reader takes it: a plain decimal number with an optional sign that fits
// 32 bits; anything else is no number (the record keeps its AppID).
std::optional<std::int32_t> ParseAppId(std::string_view text);

// How the reader takes a field's value.
enum class FieldForm {
  Text,    // the value as written
  Number,  // a 32-bit signed number (ParseAppId); other text leaves the field as it was
  // File names relative to the application folder, separated by ";", each trimmed, empty
  // ones left out.
  EntryList,
  // The same; an entry may add "|" and a LISP symbol after the file name.
  EntryListWithSymbols,
};

// What the entries of an entry list name.
enum class EntryKind {
  None,
  Menus,
  LispFiles,
  VlxFiles,
  ArxModules,
  Projects,
  ProjectsToUnload,
  Dlls
};

// One key of the configuration file and the record member it sets.
struct AppConfigField {
  std::string_view key;             // as the reader compares it (upper case)
  std::string AppConfig::*text;     // the member, for every form but Number
  std::int32_t AppConfig::*number;  // the member of a Number
  FieldForm form;
  EntryKind entries;
};

// clang-format off
inline constexpr AppConfigField kAppNameField        {"APPNAME",        &AppConfig::AppName,        nullptr,           FieldForm::Text,                 EntryKind::None};
inline constexpr AppConfigField kAppDescriptionField {"APPDESCRIPTION", &AppConfig::AppDescription, nullptr,           FieldForm::Text,                 EntryKind::None};
inline constexpr AppConfigField kAppIdField          {"APPID",          nullptr,                    &AppConfig::AppID, FieldForm::Number,               EntryKind::None};
inline constexpr AppConfigField kAutoLoadField       {"AUTOLOAD",       &AppConfig::AutoLoad,       nullptr,           FieldForm::Text,                 EntryKind::None};
inline constexpr AppConfigField kBaseAcadAppField    {"BASEACADAPP",    &AppConfig::BaseAcadApp,    nullptr,           FieldForm::Text,                 EntryKind::None};
inline constexpr AppConfigField kMenuLoadField       {"MENULOAD",       &AppConfig::MenuLoad,       nullptr,           FieldForm::EntryList,            EntryKind::Menus};
inline constexpr AppConfigField kLispLoadField       {"LISPLOAD",       &AppConfig::LispLoad,       nullptr,           FieldForm::EntryListWithSymbols, EntryKind::LispFiles};
inline constexpr AppConfigField kVlxLoadField        {"VLXLOAD",        &AppConfig::VlxLoad,        nullptr,           FieldForm::EntryListWithSymbols, EntryKind::VlxFiles};
inline constexpr AppConfigField kArxLoadField        {"ARXLOAD",        &AppConfig::ArxLoad,        nullptr,           FieldForm::EntryList,            EntryKind::ArxModules};
inline constexpr AppConfigField kDvbLoadField        {"DVBLOAD",        &AppConfig::DvbLoad,        nullptr,           FieldForm::EntryList,            EntryKind::Projects};
inline constexpr AppConfigField kDvbUnLoadField      {"DVBUNLOAD",      &AppConfig::DvbUnLoad,      nullptr,           FieldForm::EntryList,            EntryKind::ProjectsToUnload};
inline constexpr AppConfigField kDllRegisterField    {"DLLREGISTER",    &AppConfig::DLLRegister,    nullptr,           FieldForm::EntryList,            EntryKind::Dlls};
// clang-format on

// The twelve fields of the configuration file, the entry lists in the order of the record.
inline constexpr const AppConfigField* kAppConfigFields[] = {
    &kAppNameField,     &kAppDescriptionField, &kAppIdField,     &kAutoLoadField,
    &kBaseAcadAppField, &kMenuLoadField,       &kLispLoadField,  &kVlxLoadField,
    &kArxLoadField,     &kDvbLoadField,        &kDvbUnLoadField, &kDllRegisterField,
};

// The field a key sets, nullptr for a key the reader ignores; `key` as the reader compares it
// (upper case).
const AppConfigField* FieldOfKey(std::string_view key);

// True for the twelve keys the reader knows; `key` as the reader compares it (upper case).
inline bool IsAppConfigKey(std::string_view key) { return FieldOfKey(key) != nullptr; }

// True when the application is offered in the dialog's list: its AUTOLOAD reads as a number
// other than 0. Otherwise the text itself decides ("0" never loaded, anything else always).
bool IsOffered(const AppConfig& record);

// True for the loader's own folder: named ZETLOADER or like the loader's module (letter case
// ignored).
bool IsLoaderFolder(const std::string& app_dir_name, const std::string& module_file_name);

}  // namespace zet::catalogue
