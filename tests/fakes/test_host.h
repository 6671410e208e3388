#pragma once

// The simulated host as the tests use it: a host::Application that forwards every call to the
// simulated host, the host's state open to change, and its acting calls in a short form in
// one log that a test may share with the platform's program starts:
//   "Load <path>", "SendCommand <text>", "LoadDVB <path>", "UnloadDVB <path>",
//   "SupportPath <text>".

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_platform.h"
#include "ports/host.h"
#include "host/sim/sim_host.h"

namespace zet::testing {

class TestHost : public host::Application {
 public:
  // Files named in Load and LoadDVB are looked up on `files`.
  explicit TestHost(platform::Platform& files, host::sim::State state = {})
      : sim_(std::move(state), files), app_(sim_.Application()) {
    Record();
  }
  // Files on a platform of its own, which holds none. (Not a delegating constructor: its
  // argument would name a member of an object whose construction has not begun.)
  explicit TestHost(host::sim::State state = {})
      : sim_(std::move(state), own_files_), app_(sim_.Application()) {
    Record();
  }

  host::sim::State& state() { return sim_.state(); }
  // The host's profiles, `active` being the active one.
  void HasProfiles(std::vector<std::string> names, std::string active) {
    state().profiles = std::move(names);
    state().active_profile = std::move(active);
  }
  const std::vector<host::sim::Call>& transcript() const { return sim_.transcript(); }

  std::vector<std::string> log;
  // Sees every call before it can fail: a test may change the state here, e.g. let a member
  // fail from its second call on.
  std::function<void(const host::sim::Call&)> on_call;

  std::string Version() override { return app_->Version(); }
  std::string SupportPath() override { return app_->SupportPath(); }
  void SetSupportPath(const std::string& path) override { app_->SetSupportPath(path); }
  std::string ActiveProfile() override { return app_->ActiveProfile(); }
  std::vector<std::string> GetAllProfileNames() override { return app_->GetAllProfileNames(); }
  std::vector<std::unique_ptr<host::MenuGroup>> MenuGroups() override { return app_->MenuGroups(); }
  void LoadMenuGroup(const std::string& path) override { app_->LoadMenuGroup(path); }
  void SendCommand(const std::string& text) override { app_->SendCommand(text); }
  std::vector<std::unique_ptr<host::VBProject>> VBProjects() override { return app_->VBProjects(); }
  void LoadDVB(const std::string& path) override { app_->LoadDVB(path); }
  void UnloadDVB(const std::string& path) override { app_->UnloadDVB(path); }

 private:
  void Record() {
    sim_.OnCall([this](const host::sim::Call& call) {
      if (call.acts) log.push_back(ShortForm(call));
      if (on_call) on_call(call);
    });
  }
  static std::string ShortForm(const host::sim::Call& call) {
    std::string name = call.member;
    if (name == "MenuGroups.Load") name = "Load";
    if (name == "ActiveDocument.SendCommand") name = "SendCommand";
    if (name == "Preferences.Files.SupportPath") name = "SupportPath";
    for (const auto& arg : call.args)
      name += " " + (arg.is_string() ? arg.get<std::string>() : arg.dump());
    return name;
  }

  FakePlatform own_files_;  // before sim_, which may refer to it
  host::sim::Host sim_;
  std::shared_ptr<host::Application> app_;
};

}  // namespace zet::testing
