#pragma once

// A host application for the loading tests: menu groups and VBA projects as plain lists, every
// acting call written to one log (so the order across kinds shows), members made to fail by
// name.

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace zet::loading::testing {

class FakeAcadApp : public host::Application {
 public:
  struct Item {
    std::string name;
    std::string file;
  };

  std::string version = "23.1s (LMS Tech)";
  std::string active_profile = "Vorgabe";
  std::vector<std::string> profiles = {"Vorgabe"};
  std::vector<Item> menu_groups;
  std::vector<Item> projects;
  // Member names whose calls throw host::Error: "Version", "MenuGroups", "MenuFileName",
  // "name", "MenuGroups.Load", "SendCommand", "VBProjects", "filename", "LoadDVB", "UnloadDVB",
  // "ActiveProfile".
  std::set<std::string> fail;
  // "Load <path>", "SendCommand <text>", "LoadDVB <path>", "UnloadDVB <path>".
  std::vector<std::string> log;

  std::string Version() override {
    Check("Version");
    return version;
  }
  std::string SupportPath() override { return {}; }
  void SetSupportPath(const std::string&) override {}
  std::string ActiveProfile() override {
    Check("ActiveProfile");
    return active_profile;
  }
  std::vector<std::string> GetAllProfileNames() override { return profiles; }
  std::vector<std::unique_ptr<host::MenuGroup>> MenuGroups() override {
    Check("MenuGroups");
    std::vector<std::unique_ptr<host::MenuGroup>> result;
    for (const auto& item : menu_groups) result.push_back(std::make_unique<Group>(*this, item));
    return result;
  }
  void LoadMenuGroup(const std::string& path) override {
    Check("MenuGroups.Load");
    log.push_back("Load " + path);
  }
  void SendCommand(const std::string& text) override {
    Check("SendCommand");
    log.push_back("SendCommand " + text);
  }
  std::vector<std::unique_ptr<host::VBProject>> VBProjects() override {
    Check("VBProjects");
    std::vector<std::unique_ptr<host::VBProject>> result;
    for (const auto& item : projects) result.push_back(std::make_unique<Project>(*this, item));
    return result;
  }
  void LoadDVB(const std::string& path) override {
    Check("LoadDVB");
    log.push_back("LoadDVB " + path);
  }
  void UnloadDVB(const std::string& path) override {
    Check("UnloadDVB");
    log.push_back("UnloadDVB " + path);
  }

 private:
  void Check(const std::string& member) const {
    if (fail.count(member)) throw host::Error("Simulated failure of " + member);
  }

  struct Group : host::MenuGroup {
    Group(FakeAcadApp& owner, Item item) : owner(owner), item(std::move(item)) {}
    std::string MenuFileName() override {
      owner.Check("MenuFileName");
      return item.file;
    }
    std::string Name() override {
      owner.Check("name");
      return item.name;
    }
    FakeAcadApp& owner;
    Item item;
  };

  struct Project : host::VBProject {
    Project(FakeAcadApp& owner, Item item) : owner(owner), item(std::move(item)) {}
    std::string FileName() override {
      owner.Check("filename");
      return item.file;
    }
    std::string Name() override {
      owner.Check("name");
      return item.name;
    }
    FakeAcadApp& owner;
    Item item;
  };
};

}  // namespace zet::loading::testing
