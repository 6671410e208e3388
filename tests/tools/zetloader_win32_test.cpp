// zetloader.exe on the Win32 platform, run as an administrator runs it, on a copy of the sample
// installation below the user's temporary folder: its transcripts, host state files, stored
// settings and installation check are those the native program gives (the recorded fixtures),
// apart from the form of the root path and the line ends of Windows text output.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "support/command_line.h"
#include "support/text.h"
#include "win32/text.h"

namespace zet::platform::win32 {
namespace {

using zet::win32::Narrow;
using zet::win32::Widen;

namespace fs = std::filesystem;
using nlohmann::json;

const wchar_t kSettings[] = L"Software\\VB and VBA Program Settings\\ZETLOADER";

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string WithoutCarriageReturns(std::string text) {
  for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

// The values the start-ups of the sample host store (activation in its two profiles and the
// reload check box), in every section; other values of the branch are left alone, the choices
// other tests store for profiles of their own included.
void ForgetStoredChoices() {
  for (const auto* section : {L"\\0", L"\\1"}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kSettings) + section).c_str(), 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
      continue;
    }
    std::vector<std::wstring> names;
    wchar_t name[16384];
    for (DWORD index = 0;; ++index) {
      DWORD length = 16384;
      if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      names.emplace_back(name, length);
    }
    for (const auto& value : names) {
      if (value.rfind(L"Profile(<<Unnamed Profile>>)", 0) == 0 ||
          value.rfind(L"Profile(Vorgabe)", 0) == 0 || value == L"CHK_ReloadMenues_Auto") {
        RegDeleteValueW(key, value.c_str());
      }
    }
    RegCloseKey(key);
  }
}

struct Outcome {
  DWORD status = 0;
  std::string out;
  std::string err;
};

class ZetloaderWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = fs::temp_directory_path() /
               ("zetloader-" + std::to_string(GetCurrentProcessId()) + "-" + test->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    fs::copy(fs::path(ZET_SOURCE_DIR) / "examples" / "install", scratch_ / "install",
             fs::copy_options::recursive);
    root_ = Narrow((scratch_ / "install").wstring());

    auto host_json = FileText(fs::path(ZET_SOURCE_DIR) / "examples" / "host.json");
    const auto escaped_root = json(root_).dump();
    for (auto at = host_json.find("%INSTALL%"); at != std::string::npos;
         at = host_json.find("%INSTALL%")) {
      host_json.replace(at, 9, escaped_root.substr(1, escaped_root.size() - 2));
    }
    std::ofstream(scratch_ / "host.json", std::ios::binary) << host_json;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  // Runs zetloader.exe from beside this test program, its output in files.
  Outcome Run(const std::vector<std::string>& args) {
    wchar_t own[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
    const auto program = (fs::path(own).parent_path() / "zetloader.exe").wstring();
    auto command_line = Widen(JoinCommandLine(Narrow(program), args));

    // Files of their own for each run: the ended program's copies of the handles may still be
    // open for a moment after its end.
    const auto run = std::to_string(++runs_);
    const auto out_path = scratch_ / ("stdout-" + run + ".txt");
    const auto err_path = scratch_ / ("stderr-" + run + ".txt");
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "cannot create the output files of run " << run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    Outcome outcome;
    outcome.status = 999;
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
      WaitForSingleObject(info.hProcess, 60000);
      GetExitCodeProcess(info.hProcess, &outcome.status);
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    outcome.out = WithoutCarriageReturns(FileText(out_path));
    outcome.err = WithoutCarriageReturns(FileText(err_path));
    return outcome;
  }

  // The scratch root as {ROOT}, or {ROOT-UPPER} where the loader upper-cased it, in every form
  // the output holds it: as it is, with "/" (LISP), and escaped for JSON.
  std::string Normalised(std::string text) const {
    const auto json_form = [](const std::string& path) {
      const auto quoted = json(path).dump();
      return quoted.substr(1, quoted.size() - 2);
    };
    const auto slashes = [](std::string path) {
      std::replace(path.begin(), path.end(), '\\', '/');
      return path;
    };
    const auto upper = UpperCase(root_);
    const std::pair<std::string, std::string> forms[] = {
        {json_form(upper), "{ROOT-UPPER}"},
        {json_form(root_), "{ROOT}"},
        {upper, "{ROOT-UPPER}"},
        {root_, "{ROOT}"},
        {slashes(upper), "{ROOT-UPPER}"},
        {slashes(root_), "{ROOT}"},
    };
    for (const auto& [form, token] : forms) {
      for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
        text.replace(at, form.size(), token);
        at += token.size();
      }
    }
    return text;
  }
  static std::string Transcript(const Outcome& outcome) {
    return "status " + std::to_string(outcome.status) + "\n" + outcome.out + "-- stderr\n" +
           outcome.err;
  }
  static std::string Fixture(const std::string& name) {
    return FileText(fs::path(ZET_SOURCE_DIR) / "tests" / "tools" / "fixtures" / name);
  }

  // The values of the recorded registry file's current section, compared with the registry's.
  void ExpectStoredAsRecorded(const std::string& fixture) const {
    const auto recorded = Split(Fixture(fixture), "\n");
    bool in_section = false;
    int compared = 0;
    for (const auto& line : recorded) {
      if (StartsWith(line, "[")) {
        in_section = line ==
                     "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\"
                     "ZETLOADER\\1]";
        continue;
      }
      if (!in_section || !StartsWith(line, "\"")) continue;
      const auto equals = line.find("\"=\"");
      const auto name = line.substr(1, equals - 1);
      const auto value = line.substr(equals + 3, line.size() - equals - 4);
      wchar_t stored[1024] = {};
      DWORD size = sizeof stored;
      ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, (std::wstring(kSettings) + L"\\1").c_str(),
                             Widen(name).c_str(), RRF_RT_REG_SZ, nullptr, stored, &size),
                ERROR_SUCCESS)
          << name;
      EXPECT_EQ(Narrow(std::wstring(stored)), value) << name;
      ++compared;
    }
    EXPECT_GT(compared, 0) << fixture;
  }

  fs::path scratch_;
  std::string root_;  // as the loader sees it
  int runs_ = 0;
};

// The only test here that stores choices of the sample host's profiles (the installation
// check reads none, the workstation's host has profiles of its own), so the tests can run side
// by side.
TEST_F(ZetloaderWin32Test, TwoStartUpsGiveTheNativeProgramsTranscripts) {
  ForgetStoredChoices();
  const auto module_dir = root_ + "\\ZETLoader";
  const auto host = Narrow((scratch_ / "host.json").wstring());
  for (const auto* run : {"1", "2"}) {
    const auto outcome = Run({"run", "--module-dir", module_dir, "--host", host, "--json"});
    EXPECT_EQ(Normalised(Transcript(outcome)), Fixture(std::string("run") + run + ".jsonl"));
    EXPECT_EQ(Normalised(FileText(scratch_ / "host.json")),
              Fixture(std::string("host") + run + ".json"));
    ExpectStoredAsRecorded(std::string("registry") + run + ".reg");
  }
  ForgetStoredChoices();
}

// Without a host file, `activation` and `plan` read the profiles from the host's own keys in
// the registry; the profiles of this test's host are its own, so that it runs beside the
// start-ups above.
class WorkstationHostTest : public ZetloaderWin32Test {
 protected:
  static constexpr const wchar_t* kProduct = L"Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-9999:407";
  void SetUp() override {
    ZetloaderWin32Test::SetUp();
    RemoveHost();
    const std::wstring profiles = std::wstring(kProduct) + L"\\Profiles";
    for (const auto* profile : {L"ZetWs Vorgabe", L"ZetWs Zweit"}) {
      const std::wstring general = profiles + L"\\" + profile + L"\\General";
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, general.c_str(), L"ACAD", REG_SZ, L"C:\\Support",
                                sizeof L"C:\\Support"),
                ERROR_SUCCESS);
    }
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, profiles.c_str(), nullptr, REG_SZ, L"ZetWs Zweit",
                              sizeof L"ZetWs Zweit"),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RemoveHost();
    ZetloaderWin32Test::TearDown();
  }
  static void RemoveHost() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kProduct);
    // The keys above, unless something else lives there.
    for (const auto* key : {L"Software\\Autodesk\\AutoCAD\\R16.2", L"Software\\Autodesk\\AutoCAD",
                            L"Software\\Autodesk"}) {
      RegDeleteKeyW(HKEY_CURRENT_USER, key);
    }
  }
  static std::optional<std::string> Stored(const std::wstring& name) {
    wchar_t stored[1024] = {};
    DWORD size = sizeof stored;
    if (RegGetValueW(HKEY_CURRENT_USER, (std::wstring(kSettings) + L"\\1").c_str(), name.c_str(),
                     RRF_RT_REG_SZ, nullptr, stored, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return Narrow(std::wstring(stored));
  }
};

TEST_F(WorkstationHostTest, TheToolsTakeTheProfilesFromTheHostsKeysAndSaySo) {
  const auto module_dir = root_ + "\\ZETLoader";
  const std::string from =
      "Profiles from HKCU\\Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-9999:407\\Profiles\n";

  const auto set = Run({"activation", "set", "off", "--app", "Bemassung", "--profile",
                        "zetws vorgabe", "--host-version", "16.2", "--module-dir", module_dir});
  EXPECT_EQ(set.status, 0u) << set.err;
  EXPECT_EQ(set.out,
            from + "\"ZetWs Vorgabe\" Bemassung: off (stored \"0\"), was on (nothing stored)\n");
  EXPECT_EQ(Stored(L"Profile(ZetWs Vorgabe)_App(BEMASSUNG)"), "0");

  const auto list =
      Run({"activation", "list", "--host-version", "16.2", "--module-dir", module_dir});
  EXPECT_EQ(list.status, 0u) << list.err;
  EXPECT_THAT(list.out, ::testing::StartsWith(from + "Profile \"ZetWs Vorgabe\"\n"));
  EXPECT_THAT(list.out, ::testing::HasSubstr("Profile \"ZetWs Zweit\" (active)\n"));

  const auto plan = Run({"plan", "--module-dir", module_dir, "--json"});
  ASSERT_EQ(plan.status, 0u) << plan.err;
  const auto document = json::parse(plan.out);
  EXPECT_EQ(document["profiles_from"], from.substr(14, from.size() - 15));
  EXPECT_EQ(document["profile"], "ZetWs Zweit");

  // A choice stored for a profile the host no longer has is forgotten by a reset that names it.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(kSettings) + L"\\1").c_str(),
                            L"Profile(ZetWs Alt)_App(BEMASSUNG)", REG_SZ, L"0", sizeof L"0"),
            ERROR_SUCCESS);
  for (const auto* profile : {"ZetWs Alt", "ZetWs Vorgabe"}) {
    const auto reset = Run({"activation", "reset", "--profile", profile, "--host-version", "16.2",
                            "--module-dir", module_dir});
    EXPECT_EQ(reset.status, 0u) << reset.err;
  }
  EXPECT_NE(Stored(L"Profile(ZetWs Alt)_App(BEMASSUNG)"), "0");
  EXPECT_NE(Stored(L"Profile(ZetWs Vorgabe)_App(BEMASSUNG)"), "0");

  // Without the host's keys a profile cannot be checked.
  RemoveHost();
  const auto refused = Run({"activation", "set", "off", "--app", "Bemassung", "--profile",
                            "ZetWs Vorgabe", "--host-version", "16.2", "--module-dir", module_dir});
  EXPECT_EQ(refused.status, 2u);
  EXPECT_THAT(refused.err, ::testing::HasSubstr("the profile \"ZetWs Vorgabe\" cannot be checked"));
  EXPECT_NE(Stored(L"Profile(ZetWs Vorgabe)_App(BEMASSUNG)"), "0");
}

TEST_F(ZetloaderWin32Test, TheCheckGivesTheNativeProgramsReport) {
  const auto module_dir = root_ + "\\ZETLoader";
  EXPECT_EQ(Normalised(Transcript(Run({"check", "--module-dir", module_dir}))),
            Fixture("check.txt"));
  EXPECT_EQ(Normalised(Transcript(Run({"check", "--module-dir", module_dir, "--json"}))),
            Fixture("check.json"));
  EXPECT_EQ(
      Normalised(Transcript(Run({"check", "--module-dir", module_dir, "--host-version", "15"}))),
      Fixture("check-15.txt"));
}

}  // namespace
}  // namespace zet::platform::win32
