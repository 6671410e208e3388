// zetloader.exe run on the sample installation, once in-process and once through the
// registered DLL (--com): the same transcript, program starts included, result and message,
// error paths and DLL registrations included.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "com_test_support.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;

struct StartUpCase {
  const char* name;
  const char* fail;       // a host member that fails, or ""
  const char* dll_entry;  // a DLLREGISTER value added to an application, or ""
  // The registration record of the DLL that registers (registrable.dll) before each run, or "".
  const char* record;
  const char* expect_line;  // a line both transcripts must hold
  int starts;               // program starts in each transcript
  // What the record must hold afterwards ("{machine}" stands for this machine's name), or "".
  const char* expect_record;
};

// The record's text with "{machine}" replaced by this machine's name as the loader writes it.
std::string ForThisMachine(std::string text) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ::GetComputerNameW(name, &size);
  std::string machine = com::Narrow(name);
  for (auto& c : machine) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string placeholder = "{machine}";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
    text.replace(at, placeholder.size(), machine);
  }
  return text;
}

class ThroughCom : public RegisteredComScratch, public ::testing::WithParamInterface<StartUpCase> {
 protected:
  // The transcript lines (standard output); notes on standard error are left out.
  ProgramRun Zetloader(const std::wstring& arguments) {
    auto run = RunProgram(L"\"" + HostPath(ZET_BINARY_DIR "/bin/zetloader.exe") +
                          L"\" run --host \"" + host_file + L"\" --no-save --json " + arguments);
    std::string lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.front() == '{') lines += line + "\n";
    }
    run.output = lines;
    return run;
  }

  std::wstring RecordFile() const { return root + L"\\Bemassung\\registrable.dll.zetreg"; }

  // Each run starts from the same registration record.
  void LayRecord() {
    fs::remove(fs::path(RecordFile()));
    if (*GetParam().record != '\0') {
      std::ofstream(fs::path(RecordFile()), std::ios::binary) << ForThisMachine(GetParam().record);
    }
  }

  std::string RecordAfterRun() const {
    std::ifstream in(fs::path(RecordFile()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_P(ThroughCom, GivesTheTranscriptOfTheInProcessStartUp) {
  const auto& start_up = GetParam();
  if (*start_up.fail != '\0') {
    auto state = nlohmann::json::parse(host_json);
    state["Fail"] = {start_up.fail};
    std::ofstream(fs::path(host_file), std::ios::binary) << state.dump();
  }
  if (*start_up.dll_entry != '\0') {
    std::ofstream(fs::path(root + L"\\Bemassung\\ZETLoad16.cfg"), std::ios::binary | std::ios::app)
        << "\r\nDLLREGISTER = " << start_up.dll_entry << "\r\n";
    fs::copy_file(HostPath(ZET_BINARY_DIR "/bin/zet_test_registrable.dll"),
                  root + L"\\Bemassung\\registrable.dll");
    std::ofstream(fs::path(root + L"\\Bemassung\\broken.dll"), std::ios::binary) << "no DLL";
  }
  LayRecord();
  const auto in_process = Zetloader(L"--module-dir \"" + root + L"\\ZETLoader\"");
  const auto record_in_process = RecordAfterRun();
  if (in_process.output.find("\"msgbox\"") != std::string::npos &&
      ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
    // The DLL shows its message boxes on the screen; without one there is nothing to see.
    GTEST_SKIP() << "message boxes through the DLL need a display (DISPLAY)";
  }
  LayRecord();
  const auto through_com = Zetloader(L"--com");
  EXPECT_THAT(in_process.output, ::testing::HasSubstr(start_up.expect_line));
  std::size_t starts = 0;
  for (auto at = in_process.output.find("{\"start\":"); at != std::string::npos;
       at = in_process.output.find("{\"start\":", at + 1)) {
    ++starts;
  }
  EXPECT_EQ(starts, static_cast<std::size_t>(start_up.starts)) << in_process.output;
  EXPECT_EQ(through_com.output, in_process.output);
  EXPECT_EQ(through_com.exit_code, in_process.exit_code);
  EXPECT_THAT(record_in_process, ::testing::HasSubstr(ForThisMachine(start_up.expect_record)));
  EXPECT_EQ(RecordAfterRun(), record_in_process);
}

INSTANTIATE_TEST_SUITE_P(
    StartUps, ThroughCom,
    ::testing::Values(
        StartUpCase{"Sample", "", "", "", R"({"message":"","result":0})", 0, ""},
        StartUpCase{
            "FailingHostMember", "ActiveDocument.SendCommand", "", "",
            R"({"message":"Simulated failure of ActiveDocument.SendCommand","result":1025})", 0,
            ""},
        StartUpCase{"FailingFirstCall", "SetVariable", "", "",
                    R"({"message":"Simulated failure of SetVariable","result":1025})", 0, ""},
        StartUpCase{"MissingDll", "", "missing.dll", "",
                    R"("msgbox":"Fehler bei Registrierung von )", 0, ""},
        StartUpCase{"FailedRegistrationEndsTheSequence", "", "broken.dll; registrable.dll", "",
                    R"("msgbox":"Fehler bei Registrierung von )", 1, ""},
        // Without a record the DLL is registered once and this machine's date recorded.
        StartUpCase{"DllRegisteredOnce", "", "registrable.dll", "", R"({"message":"","result":0})",
                    1, "{machine}:"},
        // A record of this machine holding another date registers again; the other machines'
        // lines stay as they were.
        StartUpCase{"RecordsOfOtherMachinesKept", "", "registrable.dll",
                    "OTHER-PC:200001010000\r\n{machine}:200001010000\r\n",
                    R"({"message":"","result":0})", 1, "OTHER-PC:200001010000\r\n{machine}:2"}),
    [](const ::testing::TestParamInfo<StartUpCase>& info) { return info.param.name; });

TEST_F(ComScratch, ComRefusesTheOptionsOfTheInProcessLoader) {
  for (const wchar_t* options :
       {L"--com --module-dir C:\\x", L"--com --ui close", L"--com --dialog-json C:\\x.json"}) {
    const auto run =
        RunProgram(L"\"" + HostPath(ZET_BINARY_DIR "/bin/zetloader.exe") + L"\" run " + options);
    EXPECT_EQ(run.exit_code, 2u) << com::Narrow(options) << ": " << run.output;
  }
}

}  // namespace
}  // namespace zet::testing
