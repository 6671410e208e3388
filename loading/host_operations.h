#pragma once

// Host operations on one file (M01_Acad).

#include <string>

namespace zet::platform {
class Platform;
}
namespace zet::host {
class Application;
}
namespace zet {
class QuestionsAhead;
}

namespace zet::loading {

class HostContents;

// The customisation file that stands for a menu source: the path upper-cased, ".MNS" replaced
// by ".CUI". Release 16.2 loads it in place of the menu source when it exists.
std::string CustomisationFileOf(const std::string& menu_path);
// The same for a path already upper-cased.
std::string CustomisationFileOfUpper(const std::string& upper_menu_path);
// The customisation file as the file system is asked about it: the menu path as the loader
// found it (the folder as listed, the name as configured), each ".mns" in the letter case it
// has replaced by ".cui" in the same case. CustomisationFileOf names the same file, upper-cased.
std::string CustomisationFileAsWritten(const std::string& menu_path);

// What the operations below decide before they call the host, for the load sequence's plan.
// The file LoadMenuGroup hands to the host for a menu entry on a host of this version.
std::string MenuFileToLoad(platform::Platform& platform, const std::string& host_version,
                           const std::string& path);
// The command UnloadMenuGroup sends for a loaded group.
std::string MenuUnloadCommand(const std::string& group);
// The command LoadLispFile sends, "" when it sends nothing (a symbol that is not plain).
std::string LispLoadCommand(const std::string& path, const std::string& symbol);
// Why RegisterComDll would or would not run the registration tool.
enum class DllRegistration {
  Current,         // this machine's record holds the DLL's stamp: nothing to do
  NoRecord,        // no record for this machine: register
  StampDiffers,    // the record holds another stamp: register
  DateUnreadable,  // the DLL's date cannot be read: register rather than assume
  Missing,         // no such file: fails
  Unquotable,      // a path no command line can carry: fails
};
DllRegistration DllRegistrationNeeded(platform::Platform& platform, const std::string& dll_path);
// The file-system questions DllRegistrationNeeded asks, asked ahead.
void AskDllRegistrationAhead(QuestionsAhead& ahead, const std::string& dll_path);
// For people: what the registration will do and why.
std::string DllRegistrationText(DllRegistration need);

// Guarded: host failures are ignored. They look up what is loaded in the host's contents and
// keep them current.
void LoadMenuGroup(platform::Platform& platform, HostContents& contents, const std::string& path);
// The same with the file to hand to the host decided already (MenuFileToLoad).
void LoadMenuGroupFrom(HostContents& contents, const std::string& path,
                       const std::string& file_to_load);
void UnloadMenuGroup(HostContents& contents, const std::string& path);
// Not guarded: a failing SendCommand reaches the caller. Sends "(load "path")", or
// "(if (not symbol) (load "path"))" for a symbol, the path with "/" separators and escaped as a
// LISP string; a symbol that is not a plain LISP symbol (blank, parenthesis, quote, ";", "|",
// control character) sends nothing.
void LoadLispFile(host::Application& acad_app, const std::string& path, const std::string& symbol);
// A symbol name that the LISP load command can hold without changing its shape: no blank,
// parenthesis, quote, ";", "|" or control character. The empty name is plain.
bool IsPlainLispSymbol(const std::string& symbol);
void LoadDvbProject(HostContents& contents, const std::string& path);
void UnloadDvbProject(HostContents& contents, const std::string& path);
// How RegisterComDll ended; true when the DLL is registered or needed no registration.
struct ComDllRegistration {
  bool registered = false;
  // The machine-wide registration failed and this process may not write the machine's classes
  // (a standard user): the DLL was then registered for the current user (`registered`), or
  // that failed too.
  bool lacked_rights = false;
  explicit operator bool() const { return registered; }
};

// Runs the platform's registration tool with "/s" when this machine's recorded stamp differs
// from the DLL's, and records the DLL's stamp when it succeeds. When it fails and the platform
// says this process may not write the machine's classes, the DLL is registered for the current
// user instead ("/s /n /i:user", its DllInstall "user"), and that success is recorded alike. A
// tool that cannot be started or observed, or that ends with another code than 0, is a failure.
ComDllRegistration RegisterComDll(platform::Platform& platform, const std::string& dll_path);

// The message box text for a DLL RegisterComDll could not register: "Fehler bei Registrierung
// von " and the path, with the reason where it is known.
std::string RegistrationFailureText(const std::string& dll_path,
                                    const ComDllRegistration& registration);

}  // namespace zet::loading
