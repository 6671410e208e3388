#pragma once

// The members of the CAD host's automation interface that the loader calls, one virtual
// function each. A failing member throws host::Error with the host's description.
// Member paths in the comments are those the host is called by.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zet::host {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MenuGroup {
 public:
  virtual ~MenuGroup() = default;
  virtual std::string MenuFileName() = 0;  // MenuFileName
  virtual std::string Name() = 0;          // name
};

class VBProject {
 public:
  virtual ~VBProject() = default;
  virtual std::string FileName() = 0;  // filename
  virtual std::string Name() = 0;      // name
};

class Application {
 public:
  virtual ~Application() = default;
  virtual std::string Version() = 0;                         // Version
  virtual std::string SupportPath() = 0;                     // Preferences.Files.SupportPath
  virtual void SetSupportPath(const std::string& path) = 0;  // ... put
  virtual std::string ActiveProfile() = 0;                   // Preferences.Profiles.ActiveProfile
  virtual std::vector<std::string>
  GetAllProfileNames() = 0;  // Preferences.Profiles.GetAllProfileNames
  virtual std::vector<std::unique_ptr<MenuGroup>> MenuGroups() = 0;  // MenuGroups, walked
  virtual void LoadMenuGroup(const std::string& path) = 0;           // MenuGroups.Load
  virtual void SendCommand(const std::string& text) = 0;             // ActiveDocument.SendCommand
  virtual std::vector<std::unique_ptr<VBProject>> VBProjects() = 0;  // vbe.VBProjects, walked
  virtual void LoadDVB(const std::string& path) = 0;                 // LoadDVB
  virtual void UnloadDVB(const std::string& path) = 0;               // UnloadDVB
};

class Document {
 public:
  virtual ~Document() = default;
  virtual std::shared_ptr<Application> GetApplication() = 0;                  // Application
  virtual void SetVariable(const std::string& name, std::int16_t value) = 0;  // SetVariable
  virtual void Prompt(const std::string& text) = 0;                           // utility.prompt
};

}  // namespace zet::host
