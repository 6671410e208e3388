/*
 * Puts a counting layer between a caller and the platform and host objects it uses. A counted call
 * adds one to a field of a shared PortCounts and then goes to the wrapped object, so a call that
 * throws is counted too. On the host side the wrapping spreads: the document wraps the application
 * it returns, and the application wraps the menu groups and projects it lists. All wrappers hold a
 * plain reference to the same PortCounts, which must outlive them.
 */
#include "fakes/counting_ports.h"

#include <mutex>
#include <utility>

namespace zet::testing {

// The lock covers only the increment and is released before the caller forwards the call, so file
// operations on different threads are not serialised here. The mutex belongs to this one object:
// two decorators that share a PortCounts would not exclude each other, and neither would code
// reading the count while other threads still work.
void CountingPlatform::CountFileSystem() {
  const std::lock_guard<std::mutex> lock(file_system_mutex_);
  ++counts_.file_system;
}

std::vector<platform::DirectoryEntry> CountingPlatform::ListDirectory(const std::string& pattern) {
  CountFileSystem();
  return inner_.ListDirectory(pattern);
}
platform::PathKind CountingPlatform::GetPathKind(const std::string& path) {
  CountFileSystem();
  return inner_.GetPathKind(path);
}
// Adds one however many steps the inner platform takes to answer, because calls the inner object
// makes on itself do not pass through this decorator. The same holds for AppendFile.
platform::PathFacts CountingPlatform::LookUpPath(const std::string& path) {
  CountFileSystem();
  return inner_.LookUpPath(path);
}
platform::LocalTime CountingPlatform::ModificationTime(const std::string& path) {
  CountFileSystem();
  return inner_.ModificationTime(path);
}
std::string CountingPlatform::ReadFile(const std::string& path, std::size_t max_bytes) {
  CountFileSystem();
  return inner_.ReadFile(path, max_bytes);
}
void CountingPlatform::WriteFile(const std::string& path, const std::string& bytes) {
  CountFileSystem();
  inner_.WriteFile(path, bytes);
}
void CountingPlatform::AppendFile(const std::string& path, const std::string& bytes,
                                  std::size_t rotate_at) {
  CountFileSystem();
  inner_.AppendFile(path, bytes, rotate_at);
}
// Text conversion touches neither files nor registry, so it goes through uncounted.
std::string CountingPlatform::AnsiToUtf8(const std::string& ansi) {
  return inner_.AnsiToUtf8(ansi);
}
std::string CountingPlatform::Utf8ToAnsi(const std::string& utf8) {
  return inner_.Utf8ToAnsi(utf8);
}
std::optional<std::string> CountingPlatform::RegistryRead(platform::RegistryRoot root,
                                                          const std::string& key,
                                                          const std::string& name) {
  // Registry counts are incremented without a lock, unlike the file-system ones, so registry calls
  // through this object must not overlap on different threads.
  ++counts_.registry;
  return inner_.RegistryRead(root, key, name);
}
void CountingPlatform::RegistryWrite(platform::RegistryRoot root, const std::string& key,
                                     const std::string& name, const std::string& value) {
  ++counts_.registry;
  inner_.RegistryWrite(root, key, name, value);
}
void CountingPlatform::RegistryWriteDefault(platform::RegistryRoot root, const std::string& key,
                                            const std::string& name, const std::string& value) {
  ++counts_.registry;
  inner_.RegistryWriteDefault(root, key, name, value);
}
std::optional<std::vector<platform::RegistryNamedValue>> CountingPlatform::RegistryReadValues(
    platform::RegistryRoot root, const std::string& key) {
  ++counts_.registry;
  return inner_.RegistryReadValues(root, key);
}
void CountingPlatform::RegistryWriteDefaults(
    platform::RegistryRoot root, const std::string& key,
    const std::vector<platform::RegistryNamedValue>& values) {
  // One batch adds one, whatever the number of values: writing five defaults here adds 1, while
  // five RegistryWriteDefault calls add 5.
  ++counts_.registry;
  inner_.RegistryWriteDefaults(root, key, values);
}
std::optional<std::vector<std::string>> CountingPlatform::RegistrySubKeys(
    platform::RegistryRoot root, const std::string& key) {
  ++counts_.registry;
  return inner_.RegistrySubKeys(root, key);
}
void CountingPlatform::SaveRegistry() {
  ++counts_.registry;
  inner_.SaveRegistry();
}
bool CountingPlatform::MayWriteMachineClasses() {
  // A question about rights rather than a read or write, yet it goes into the registry total;
  // expected totals must allow for it.
  ++counts_.registry;
  return inner_.MayWriteMachineClasses();
}
std::unique_ptr<platform::Process> CountingPlatform::StartProcess(
    const std::string& program, const std::vector<std::string>& arguments, int window_style) {
  // The process object is returned unwrapped, so later calls on it are not counted either.
  return inner_.StartProcess(program, arguments, window_style);
}
std::unique_ptr<platform::Process> CountingPlatform::StartProcessWithArgumentText(
    const std::string& program, const std::string& argument_text, int window_style) {
  return inner_.StartProcessWithArgumentText(program, argument_text, window_style);
}
void CountingPlatform::Sleep(int milliseconds) { inner_.Sleep(milliseconds); }
std::int64_t CountingPlatform::MonotonicMilliseconds() { return inner_.MonotonicMilliseconds(); }
void CountingPlatform::PumpMessages() { inner_.PumpMessages(); }
platform::ModuleFacts CountingPlatform::Module() { return inner_.Module(); }
std::string CountingPlatform::ComputerName() { return inner_.ComputerName(); }
std::string CountingPlatform::RegistrationToolPath() { return inner_.RegistrationToolPath(); }
void CountingPlatform::MessageBox(const std::string& text, const std::string& title) {
  inner_.MessageBox(text, title);
}

namespace {

// Owns the wrapped group. Listing the groups adds one and each question to a group adds one more,
// so walking three groups and asking each for its Name gives 1 + 3 = 4.
class CountingMenuGroup : public host::MenuGroup {
 public:
  CountingMenuGroup(std::unique_ptr<host::MenuGroup> inner, PortCounts& counts)
      : inner_(std::move(inner)), counts_(counts) {}
  std::string MenuFileName() override {
    ++counts_.host;
    return inner_->MenuFileName();
  }
  std::string Name() override {
    ++counts_.host;
    return inner_->Name();
  }

 private:
  std::unique_ptr<host::MenuGroup> inner_;
  PortCounts& counts_;
};

// Works like CountingMenuGroup, for the projects returned by VBProjects.
class CountingVBProject : public host::VBProject {
 public:
  CountingVBProject(std::unique_ptr<host::VBProject> inner, PortCounts& counts)
      : inner_(std::move(inner)), counts_(counts) {}
  std::string FileName() override {
    ++counts_.host;
    return inner_->FileName();
  }
  std::string Name() override {
    ++counts_.host;
    return inner_->Name();
  }

 private:
  std::unique_ptr<host::VBProject> inner_;
  PortCounts& counts_;
};

// Shares ownership of the real application, so a wrapper still held by a caller keeps that
// application alive even after the document has moved on to another one.
class CountingApplication : public host::Application {
 public:
  CountingApplication(std::shared_ptr<host::Application> inner, PortCounts& counts)
      : inner_(std::move(inner)), counts_(counts) {}

  // The comma operator finishes its left side first, so the count goes up before the inner call
  // and the expression still yields the inner result.
  std::string Version() override { return Count(), inner_->Version(); }
  std::string SupportPath() override { return Count(), inner_->SupportPath(); }
  void SetSupportPath(const std::string& path) override {
    Count();
    inner_->SetSupportPath(path);
  }
  std::string ActiveProfile() override { return Count(), inner_->ActiveProfile(); }
  std::vector<std::string> GetAllProfileNames() override {
    return Count(), inner_->GetAllProfileNames();
  }
  std::vector<std::unique_ptr<host::MenuGroup>> MenuGroups() override {
    Count();
    // The list is changed in place, which keeps the host's order and length. Each pointer is moved
    // into its wrapper before the wrapper takes over the slot, so ownership passes on without a
    // gap.
    auto groups = inner_->MenuGroups();
    for (auto& group : groups)
      group = std::make_unique<CountingMenuGroup>(std::move(group), counts_);
    return groups;
  }
  void LoadMenuGroup(const std::string& path) override {
    Count();
    inner_->LoadMenuGroup(path);
  }
  void SendCommand(const std::string& text) override {
    Count();
    inner_->SendCommand(text);
  }
  std::vector<std::unique_ptr<host::VBProject>> VBProjects() override {
    Count();
    auto projects = inner_->VBProjects();
    for (auto& project : projects) {
      project = std::make_unique<CountingVBProject>(std::move(project), counts_);
    }
    return projects;
  }
  void LoadDVB(const std::string& path) override {
    Count();
    inner_->LoadDVB(path);
  }
  void UnloadDVB(const std::string& path) override {
    Count();
    inner_->UnloadDVB(path);
  }

 private:
  // Takes no lock, as with the other host counts, so host calls must come from one thread at a
  // time.
  void Count() { ++counts_.host; }

  std::shared_ptr<host::Application> inner_;
  PortCounts& counts_;
};

// Keeps one application wrapper between calls, so that repeated GetApplication calls return the
// same pointer for as long as the host returns the same application.
class CountingDocumentImpl : public host::Document {
 public:
  CountingDocumentImpl(std::shared_ptr<host::Document> inner, PortCounts& counts)
      : inner_(std::move(inner)), counts_(counts) {}

  std::shared_ptr<host::Application> GetApplication() override {
    ++counts_.host;
    // The host is asked on every call, even when a wrapper is ready, so that a change of
    // application is noticed.
    auto application = inner_->GetApplication();
    // One wrapper per application object, so that identity stays as the host gives it.
    if (application != wrapped_from_.lock() || !wrapper_) {
      wrapper_ = std::make_shared<CountingApplication>(application, counts_);
      wrapped_from_ = application;
    }
    return wrapper_;
  }
  void SetVariable(const std::string& name, std::int16_t value) override {
    ++counts_.host;
    inner_->SetVariable(name, value);
  }
  void Prompt(const std::string& text) override {
    ++counts_.host;
    inner_->Prompt(text);
  }

 private:
  std::shared_ptr<host::Document> inner_;
  PortCounts& counts_;
  // A weak pointer is enough to compare with: the cached wrapper owns the application, so this
  // cannot expire while the wrapper is kept, and a new application cannot appear at the old
  // address and be taken for it.
  std::weak_ptr<host::Application> wrapped_from_;
  std::shared_ptr<host::Application> wrapper_;
};

}  // namespace

// Callers see only the host::Document interface. The returned document shares ownership of `inner`
// but not of `counts`, which the caller must keep alive.
std::shared_ptr<host::Document> CountingDocument(std::shared_ptr<host::Document> inner,
                                                 PortCounts& counts) {
  return std::make_shared<CountingDocumentImpl>(std::move(inner), counts);
}

}  // namespace zet::testing
