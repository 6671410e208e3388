// The updater's start on Windows: the program the updater is stands in for by the test child,
// which writes the command line it was handed (GetCommandLineW).

#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32_scratch.h"
#include "support/text.h"
#include "update/updater.h"
#include "win32/text.h"

namespace zet::update {
namespace {

using platform::win32::Win32Platform;

class UpdaterWin32Test : public platform::win32::ScratchFolder {
 protected:
  static std::string OwnFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    const auto own = zet::win32::Narrow(std::wstring(path));
    return own.substr(0, own.find_last_of('\\'));
  }
};

TEST_F(UpdaterWin32Test, TheUpdaterReceivesTheParameterTextByteForByte) {
  // An installation below a folder with blanks, as under "C:\Program Files (x86)".
  MakeFolder("ZET Install");
  MakeFolder("ZET Install\\ZETLoader");
  MakeFolder("ZET Install\\ZET_Update");
  ASSERT_TRUE(CopyFileW(zet::win32::Widen(OwnFolder() + "\\zet_test_child.exe").c_str(),
                        Wide("ZET Install\\ZET_Update\\ZET_Update.exe").c_str(), FALSE));
  const auto line_file = Path("line.txt");
  Put("ZET Install\\ZETLoader\\Intern_ZETUpdateParam.txt",
      "cmdline \"" + line_file +
          "\" -s\"%ZETAAB%\"  -z\"a b\"\tx \\\"q\\\" \"\"\r\nsecond line\r\n");

  Win32Platform platform({Path("ZET Install\\ZETLoader"), std::nullopt});
  platform.SetMessageBoxHandler([](const std::string& text, const std::string&) {
    ADD_FAILURE() << "message box: " << text;
  });
  ASSERT_TRUE(StartUpdate(platform, "Intern"));

  std::string line;
  for (int i = 0; i < 200 && line.empty(); ++i) {
    Sleep(50);
    try {
      line = platform.ReadFile(line_file, 1 << 20);
    } catch (const std::exception&) {
      line.clear();  // not written yet, or still held open by the child
    }
  }
  const auto install = UpperCase(Path("ZET Install"));
  EXPECT_EQ(line, "\"" + install + "\\ZET_Update\\ZET_Update.exe\" cmdline \"" + line_file +
                      "\" -s\"" + install + "\\\"  -z\"a b\"\tx \\\"q\\\" \"\"");
}

}  // namespace
}  // namespace zet::update
