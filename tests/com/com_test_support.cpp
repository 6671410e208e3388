/*
 * Gives the COM tests a scratch installation, a way to run programs and a textual picture of
 * registry keys. SetUp copies the sample, puts the built DLL into it and writes a host description
 * that points to the copy; the registered variant then runs regsvr32 on that DLL. Tests either
 * start programs through RunProgram, which returns output and exit code, or call the loader in
 * their own process through InitLoaderEarlyBound. Registration needs the copied files, so it
 * follows the copying and is undone before the files are deleted.
 */
#include "com_test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "host/sim/automation.h"
#include "platform/win32/win32_platform.h"
#include "win32/unique_handle.h"

namespace zet::testing {

namespace fs = std::filesystem;

// Wine maps drive Z: to the root of the file system, so "/src/examples" becomes "Z:\src\examples".
// The path must be absolute, as the drive is simply put in front.
std::wstring HostPath(const std::string& posix_path) {
  std::wstring path = L"Z:" + com::Widen(posix_path);
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

namespace {

using zet::win32::unique_file;
using zet::win32::unique_hkey;
using zet::win32::unique_process;

// Adds the values of one key to the picture and then calls itself for the keys below. The view
// flag chooses the 32-bit or 64-bit registry and has to go along with every opening.
void SnapshotInto(HKEY root, const std::wstring& key, REGSAM view, RegistrySnapshot& out) {
  unique_hkey opened;
  // A key that cannot be opened adds nothing, so a picture taken before registration can simply be
  // empty.
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, opened.put()) != ERROR_SUCCESS) {
    return;
  }
  // Entries are named "key|value name". The default value has an empty name, so its entry ends
  // with the bar.
  const auto prefix = com::Narrow(key) + "|";
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    // RegEnumValueW overwrites both lengths with the sizes it found, so they must be set to the
    // full buffer again for each value. Value names have at most 16383 characters, which leaves
    // room for the terminator.
    DWORD name_length = 16384;
    DWORD type = 0;
    BYTE data[65536];
    DWORD size = sizeof data;
    if (::RegEnumValueW(opened.get(), index, name, &name_length, nullptr, &type, data, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::string value;
    if (type == REG_SZ) {
      // The size is in bytes and usually includes the terminator: "ab" arrives as 6 bytes, makes 3
      // characters, and loses the null at the end.
      std::wstring text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      value = com::Narrow(text);
    } else {
      // Other types are noted by their number alone, so a REG_DWORD reads "<type 4>" whatever it
      // holds.
      value = "<type " + std::to_string(type) + ">";
    }
    out[prefix + com::Narrow(std::wstring(name, name_length))] = value;
  }
  // The names are gathered before the recursion starts, so the enumeration of this key is finished
  // by then.
  std::vector<std::wstring> sub_keys;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD name_length = 256;
    if (::RegEnumKeyExW(opened.get(), index, name, &name_length, nullptr, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS) {
      break;
    }
    sub_keys.emplace_back(name, name_length);
  }
  for (const auto& sub_key : sub_keys) {
    // An empty key is part of the picture too.
    out[com::Narrow(key + L"\\" + sub_key) + "|<key>"] = "";
    SnapshotInto(root, key + L"\\" + sub_key, view, out);
  }
}

}  // namespace

ProgramRun RunProgram(const std::wstring& command_line) {
  // The output goes to a file rather than a pipe: a helper process that Wine starts may inherit
  // the handle and keep a pipe open after the program has ended.
  ProgramRun run;
  wchar_t folder[MAX_PATH] = {};
  wchar_t file[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  ::GetTempFileNameW(folder, L"out", 0, file);
  // The handles must be inheritable, and CreateProcessW must be told to pass them on; without
  // either the program could not write to the file.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  unique_file output(::CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
  // Input comes from NUL, so a program that reads it meets the end at once and does not wait for a
  // user.
  unique_file input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  // Errors share the handle of the normal output, so both appear in one text in the order written.
  startup.hStdError = output.get();
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
  std::wstring mutable_line = command_line;
  const BOOL started = ::CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
  // The program holds its inherited handle; this process no longer needs its own and closes it
  // before reading the file.
  output.reset();
  if (started) {
    // The wait ends after two minutes. A program still running then reports STILL_ACTIVE (259) as
    // its exit code, which fails a test that expects 0.
    unique_process process_handle(process.hProcess);
    unique_process thread_handle(process.hThread);
    ::WaitForSingleObject(process_handle.get(), 120000);
    ::GetExitCodeProcess(process_handle.get(), &run.exit_code);
    std::ifstream written(fs::path(file), std::ios::binary);
    for (char c; written.get(c);) {
      // Dropping the carriage returns lets tests compare lines that end in "\n" alone.
      if (c != '\r') run.output += c;
    }
  } else {
    // The reason goes into the output, which the tests print when a check fails.
    run.output = "cannot start: " + com::Narrow(command_line);
  }
  ::DeleteFileW(file);
  return run;
}

// The quotes allow for blanks in the system folder; callers append the options and the DLL to the
// text.
std::wstring Regsvr32() {
  wchar_t folder[MAX_PATH] = {};
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(L"\"") + folder + L"\\regsvr32.exe\"";
}

// Lists only the keys directly below, without descending. A key that cannot be opened gives the
// same empty list as one without sub-keys.
std::vector<std::string> SubKeyNames(HKEY root, const std::wstring& key) {
  std::vector<std::string> names;
  unique_hkey opened;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS) return names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    if (::RegEnumKeyExW(opened.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    names.push_back(com::Narrow(std::wstring(name, length)));
  }
  return names;
}

RegistrySnapshot Snapshot(HKEY root, const std::wstring& key, REGSAM view) {
  RegistrySnapshot snapshot;
  SnapshotInto(root, key, view, snapshot);
  return snapshot;
}

void ComScratch::SetUp() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Process id, suite and test name keep test programs that run at the same time out of each
  // other's folders.
  scratch_ = std::wstring(temp) + L"zetcom-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             com::Widen(test->test_suite_name()) + L"-" + com::Widen(test->name());
  // Process ids are used again, so an earlier run may have left a folder of this name behind.
  fs::remove_all(scratch_);
  // Names of parameterised tests contain "/", which Windows takes as a separator, so more than one
  // level may have to be created.
  fs::create_directories(scratch_);
  root = scratch_ + L"\\install";
  fs::copy(HostPath(ZET_SOURCE_DIR "/examples/install"), root, fs::copy_options::recursive);
  // The DLL has to lie in the ZETLoader folder, because the loader takes the parent of its own
  // folder as the installation root.
  dll = root + L"\\ZETLoader\\ZET_Loader.dll";
  fs::copy_file(HostPath(ZET_BINARY_DIR "/bin/ZET_Loader.dll"), dll);

  std::ifstream sample(fs::path(HostPath(ZET_SOURCE_DIR "/examples/host.json")));
  host_json.assign(std::istreambuf_iterator<char>(sample), {});
  // dump() escapes the path for JSON and adds quotes: C:\T\install becomes "C:\\T\\install" in
  // quotes. The next line takes only the quotes off, as the placeholder already stands inside a
  // JSON string.
  const auto escaped_root = nlohmann::json(Utf8(root)).dump();
  const auto root_text = escaped_root.substr(1, escaped_root.size() - 2);
  for (auto at = host_json.find("%INSTALL%"); at != std::string::npos;
       at = host_json.find("%INSTALL%")) {
    // 9 is the length of "%INSTALL%". The search starts over after each replacement and ends
    // because the inserted path does not contain the placeholder.
    host_json.replace(at, 9, root_text);
  }
  host_file = scratch_ + L"\\host.json";
  // Programs read the description from this file, while tests in this process use the same text
  // through SampleState.
  std::ofstream(fs::path(host_file), std::ios::binary) << host_json;
}

void ComScratch::TearDown() {
  // With an error code remove_all does not throw, so a file still in use, such as a loaded DLL,
  // does not fail the test.
  std::error_code ignored;
  fs::remove_all(scratch_, ignored);
}

void RegisteredComScratch::SetUp() {
  ComScratch::SetUp();
  const auto run = RunProgram(Regsvr32() + L" /s \"" + dll + L"\"");
  // A fatal failure here makes GoogleTest skip the test body; TearDown still runs.
  ASSERT_EQ(run.exit_code, 0u) << run.output;
}

void RegisteredComScratch::TearDown() {
  // Unregistering loads the DLL once more, so it must happen before the folder is removed.
  RunProgram(Regsvr32() + L" /s /u \"" + dll + L"\"");
  ComScratch::TearDown();
}

host::sim::State ComScratch::SampleState() const {
  // The text is parsed anew on each call, so a test can change its state without affecting another
  // one.
  return host::sim::StateFromJson(nlohmann::json::parse(host_json));
}

platform::Platform& ComScratch::files() {
  // Created on first use and owned by the fixture, so the returned reference is valid only as long
  // as the test.
  if (!files_) files_ = std::make_unique<platform::win32::Win32Platform>();
  return *files_;
}

EarlyBoundStartUp InitLoaderEarlyBound(host::sim::Host& host) {
  EarlyBoundStartUp start_up;
  start_up.hr = ::CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&start_up.loader));
  // Without a loader there is nothing to call; the caller finds the reason in hr and must not use
  // the empty loader pointer.
  if (FAILED(start_up.hr)) return start_up;
  auto document = host::sim::AutomationDocument(host.Document());
  // InitLoader takes the document by reference, so it needs the address of a plain pointer. The
  // reference itself stays with document, which outlives the call.
  IDispatch* document_pointer = document.Get();
  com::Bstr message;
  // VARIANT_FALSE asks for a start-up without the form, so no window waits for an answer during a
  // test.
  VARIANT_BOOL show_form = VARIANT_FALSE;
  start_up.hr =
      start_up.loader->InitLoader(&document_pointer, message.Put(), &show_form, &start_up.result);
  start_up.message = com::ToUtf8(message.Get());
  return start_up;
}

}  // namespace zet::testing
