// A program for the Win32 adapter's process tests. Its words are commands, done in order:
//   report FILE   writes the start-up window flags and style and its own arguments to FILE
//   cmdline FILE  writes its command line as the system hands it over (GetCommandLineW), UTF-8
//   sleep MS      sleeps
//   pid FILE      writes its process id to FILE
//   exit CODE     ends with that exit code
// With no exit command it ends with 0.

#include <windows.h>
// After <windows.h>:
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void WriteText(const wchar_t* path, const std::string& text) {
  const HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::exit(90);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return 91;
  int exit_code = 0;
  for (int i = 1; i + 1 < count; i += 2) {
    const std::wstring command = words[i];
    const wchar_t* value = words[i + 1];
    if (command == L"report") {
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      GetStartupInfoW(&startup);
      std::string text = std::to_string((startup.dwFlags & STARTF_USESHOWWINDOW) ? 1 : 0) + " " +
                         std::to_string(startup.wShowWindow) + "\n";
      for (int arg = 1; arg < count; ++arg) text += Utf8(words[arg]) + "\n";
      WriteText(value, text);
    } else if (command == L"cmdline") {
      WriteText(value, Utf8(GetCommandLineW()));
    } else if (command == L"sleep") {
      Sleep(static_cast<DWORD>(_wtoi(value)));
    } else if (command == L"pid") {
      WriteText(value, std::to_string(GetCurrentProcessId()));
    } else if (command == L"exit") {
      exit_code = _wtoi(value);
    }
  }
  LocalFree(words);
  return exit_code;
}
