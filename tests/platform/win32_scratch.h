/*
 * Gives each test an empty folder named after the process id and the test, and deletes it
 * recursively before and after the test. Tests name files relative to it: Path() gives the plain
 * UTF-8 form to pass to the adapter, and Wide() the extended form for direct Win32 calls.
 */
#pragma once

// A scratch folder below the user's temporary folder for the Win32 adapter's tests, removed
// with everything in it afterwards (long paths included).

#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/win32/extended_path.h"
#include "win32/text.h"

namespace zet::platform::win32 {

using zet::win32::Narrow;
using zet::win32::Widen;

// Deletes depth first, since RemoveDirectoryW takes only empty folders. A missing path is no
// error, and failed deletions are not reported.
inline void RemoveTree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Following these two entries would recurse into the same folder or its parent.
        if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
      } while (FindNextFileW(find, &found));
      // The search handle must be closed first, as an open one can keep the folder from being
      // removed.
      FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
  } else {
    // DeleteFileW refuses read-only files, and Put() can create such files through its attributes.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
}

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // GetTempPathW returns a path that ends with a backslash, so the folder name follows directly.
    root_ = Narrow(std::wstring(temp)) + "zet-win32-" + std::to_string(GetCurrentProcessId()) +
            "-" + test->name();
    RemoveTree(ExtendedPath(root_));
    ASSERT_TRUE(CreateDirectoryW(ExtendedPath(root_).c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(ExtendedPath(root_)); }

  // The path of `relative` below the scratch folder, as the core writes it.
  std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }
  std::wstring Wide(const std::string& relative) const { return ExtendedPath(Path(relative)); }

  void MakeFolder(const std::string& relative) const {
    ASSERT_TRUE(CreateDirectoryW(Wide(relative).c_str(), nullptr)) << relative;
  }
  void Put(const std::string& relative, const std::string& bytes, DWORD attributes = 0) const {
    const HANDLE file = CreateFileW(Wide(relative).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << relative;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Attributes come last, once the content is written and the handle closed; 0 leaves the file
    // normal.
    if (attributes != 0) SetFileAttributesW(Wide(relative).c_str(), attributes);
  }

  std::string root_;
};

}  // namespace zet::platform::win32
