#pragma once

// Existence tests and date stamps (ZET_FILESYSTEM). None of them lets a failure escape.

#include <string>
#include <string_view>

#include "ports/platform.h"

namespace zet {

// True only for an existing file (not a folder) at the path exactly as passed.
bool FileExists(platform::Platform& platform, const std::string& path);
// True only for an existing folder at the path exactly as passed.
bool FolderExists(platform::Platform& platform, const std::string& path);
// The kind and time of the path with one look-up (Platform::LookUpPath); an empty path, or one
// the platform fails on, is Missing.
platform::PathFacts PathFactsOf(platform::Platform& platform, const std::string& path);
// The file's local modification time as "yyyymmddhhnn" (seconds dropped), or "" when the file
// does not exist or its time cannot be read.
std::string GetFileDateStamp(platform::Platform& platform, const std::string& path);
// A local time as "yyyymmddhhnn".
std::string DateStamp(const platform::LocalTime& time);

// Reads a text file in the system's ANSI code page, as UTF-8: a configuration, update parameter
// or registration record file, so at most platform::kSettingsFileLimit bytes. Throws on
// failure.
std::string ReadTextFile(platform::Platform& platform, const std::string& path);
// Writes UTF-8 text as the system's ANSI code page, replacing the file whole. Throws.
void WriteTextFile(platform::Platform& platform, const std::string& path, const std::string& text);

// "folder\name", made with one allocation (discovery makes one per folder and per file).
std::string PathIn(std::string_view folder, std::string_view name);

// True when the ";"-separated folder list names the folder: letter case and one trailing
// backslash do not count; empty entries name nothing.
bool FolderListHolds(const std::string& folder_list, const std::string& folder);

// The computer name, trimmed and upper-cased, or "<unknown>" (ZET_API_NET).
std::string GetMachineName(platform::Platform& platform);

}  // namespace zet
