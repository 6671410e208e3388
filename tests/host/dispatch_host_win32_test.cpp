// The host reached through IDispatch, counted where the loader meets it: the simulated host's
// automation objects behind a proxy that counts every Invoke and GetIDsOfNames and, for a typed
// host, reports type information as a host with a type library does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/com_object.h"
#include "com/variant.h"
#include "com/variant_enumerator.h"
#include "fakes/fake_platform.h"
#include "host/dispatch/dispatch_host.h"
#include "host/sim/automation.h"
#include "host/sim/sim_host.h"
#include "loader/application.h"
#include "win32/text.h"

namespace zet::testing {
namespace {

using com::ComPtr;
using com::Variant;

struct DispatchCounts {
  long invokes = 0;
  long name_lookups = 0;             // GetIDsOfNames
  std::map<std::string, long> gets;  // property gets, by member name
};

struct ProxyShared {
  bool typed = false;
  DispatchCounts counts;
  std::map<std::string, ComPtr<ITypeInfo>> types;  // by the member path that reaches an object
};

// A type of its own for every member path; the elements of a collection share their path.
ComPtr<ITypeInfo> TypeFor(ProxyShared& shared, const std::string& path) {
  auto& type = shared.types[path];
  if (type) return type;
  ComPtr<ICreateTypeLib2> library;
  if (FAILED(::CreateTypeLib2(SYS_WIN32, L"counting.tlb", &library))) return nullptr;
  ComPtr<ICreateTypeInfo> created;
  if (FAILED(library->CreateTypeInfo(const_cast<LPOLESTR>(L"Counted"), TKIND_DISPATCH, &created))) {
    return nullptr;
  }
  GUID guid = {0x7a3e0000u + static_cast<unsigned long>(shared.types.size()),
               0x51c2,
               0x4d0e,
               {0x9b, 0x31, 0x0c, 0x6f, 0x2a, 0x44, 0x15, 0x80}};
  created->SetGuid(guid);
  created.As(&type);
  return type;
}

class CountingObject final : public com::ComObject<CountingObject, IDispatch> {
 public:
  static ComPtr<IDispatch> Wrap(ComPtr<IDispatch> inner, std::string path,
                                std::shared_ptr<ProxyShared> shared) {
    return com::Adopt<IDispatch>(new CountingObject(std::move(inner), std::move(path), shared));
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = shared_->typed ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    *info = nullptr;
    if (!shared_->typed || index != 0) return DISP_E_BADINDEX;
    *info = TypeFor(*shared_, path_).Detach();
    return *info != nullptr ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    ++shared_->counts.name_lookups;
    const HRESULT hr = inner_->GetIDsOfNames(iid, names, count, locale, ids);
    if (SUCCEEDED(hr)) names_[ids[0]] = win32::Narrow(names[0]);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* bad_argument) override {
    ++shared_->counts.invokes;
    const std::string member = id == DISPID_NEWENUM ? "_NewEnum" : names_[id];
    if (flags == DISPATCH_PROPERTYGET) ++shared_->counts.gets[member];
    const HRESULT hr =
        inner_->Invoke(id, iid, locale, flags, params, result, exception, bad_argument);
    if (FAILED(hr) || result == nullptr) return hr;
    if (id == DISPID_NEWENUM || member == "Item") {
      WrapElements(*result);
    } else if (V_VT(result) == VT_DISPATCH && V_DISPATCH(result) != nullptr) {
      *result =
          Variant::Object(Wrap(V_DISPATCH(result), path_ + "." + member, shared_).Get()).Detach();
    }
    return hr;
  }

 private:
  friend ComObject;
  CountingObject(ComPtr<IDispatch> inner, std::string path, std::shared_ptr<ProxyShared> shared)
      : inner_(std::move(inner)), path_(std::move(path)), shared_(std::move(shared)) {}
  ~CountingObject() = default;

  // An element (from Item) or all of them (an enumerator) behind proxies of one path.
  void WrapElements(VARIANT& result) {
    Variant value(result);
    ::VariantClear(&result);
    if (value.type() == VT_DISPATCH) {
      result = Variant::Object(Wrap(value.AsObject(), path_ + "[]", shared_).Get()).Detach();
      return;
    }
    ComPtr<IEnumVARIANT> items;
    V_UNKNOWN(value.get())->QueryInterface(IID_PPV_ARGS(&items));
    std::vector<Variant> wrapped;
    for (Variant item; items->Next(1, item.get(), nullptr) == S_OK; item = Variant()) {
      wrapped.push_back(Variant::Object(Wrap(item.AsObject(), path_ + "[]", shared_).Get()));
    }
    V_VT(&result) = VT_UNKNOWN;
    V_UNKNOWN(&result) = com::NewVariantEnumerator(std::move(wrapped)).Detach();
  }

  ComPtr<IDispatch> inner_;
  std::string path_;
  std::shared_ptr<ProxyShared> shared_;
  std::map<DISPID, std::string> names_;
};

// Applications of the benchmark's kind: two LISP files (one guarded by a symbol), a VLX, a VBA
// project and a menu each.
void AddApplications(FakePlatform& platform, int count) {
  platform.module.folder = "C:\\Apps\\ZETLoader";
  for (int i = 0; i < count; ++i) {
    const auto name = "App" + std::to_string(i);
    const auto folder = "C:\\Apps\\" + name;
    // The host names a menu group after its file: one file name per application.
    platform.AddFile(folder + "\\ZETLoad16.cfg",
                     "APPNAME = " + name +
                         "\r\nAUTOLOAD = 1\r\nLISPLOAD = a.lsp|APP:LOADED;b.lsp\r\n"
                         "VLXLOAD = c.vlx|APP:VLX\r\nMENULOAD = " +
                         name + ".mns\r\nDVBLOAD = app.dvb\r\n");
    for (const auto& file : {"a.lsp", "b.lsp", "c.vlx", "app.dvb"}) {
      platform.AddFile(folder + "\\" + file);
    }
    platform.AddFile(folder + "\\" + name + ".mns");
  }
}

// The calls that act on the host. (Its automation objects read every walked element's file and
// name as they hand it out, so the reads differ from those of the port in-process.)
std::vector<std::string> Acts(const host::sim::Host& host) {
  std::vector<std::string> calls;
  for (const auto& call : host.transcript()) {
    if (call.acts) calls.push_back(call.object + " " + call.member + " " + call.args.dump());
  }
  return calls;
}

// A first and a second start-up of `applications` through the dispatch host, and the same
// in-process, which must act on the host alike.
struct StartUps {
  DispatchCounts first, second;
  std::vector<std::string> acts, in_process_acts;
};

StartUps RunStartUps(int applications, bool typed) {
  StartUps runs;
  const auto run = [&](host::sim::Host& host, FakePlatform& platform, bool through_dispatch) {
    loader::Application loader(platform);
    std::string message;
    auto shared = std::make_shared<ProxyShared>();
    shared->typed = typed;
    std::shared_ptr<host::Document> document = host.Document();
    ComPtr<IDispatch> automation;
    if (through_dispatch) {
      automation = CountingObject::Wrap(host::sim::AutomationDocument(host.Document()), "", shared);
      document = host::dispatch::MakeDocument(automation.Get());
    }
    EXPECT_EQ(loader.InitLoader(document, message), loader::kResultDone) << message;
    return shared->counts;
  };
  {
    FakePlatform platform;
    AddApplications(platform, applications);
    host::sim::Host host(host::sim::State{}, platform);
    runs.first = run(host, platform, true);
    runs.second = run(host, platform, true);
    runs.acts = Acts(host);
  }
  FakePlatform platform;
  AddApplications(platform, applications);
  host::sim::Host host(host::sim::State{}, platform);
  run(host, platform, false);
  run(host, platform, false);
  runs.in_process_acts = Acts(host);
  return runs;
}

struct HostKind {
  const char* name;
  bool typed;
};

class DispatchBudget : public ::testing::TestWithParam<HostKind> {};

// Per application the first run sends three commands, loads a project and a menu: one Invoke
// each, the document and the menu groups asked for once. Name look-ups do not grow with the
// installation; in the second run they do only for elements that carry no type.
TEST_P(DispatchBudget, AStartUpAsksTheHostOncePerObject) {
  const auto small = RunStartUps(4, GetParam().typed);
  const auto large = RunStartUps(8, GetParam().typed);
  const auto per_application = [](long at_four, long at_eight) {
    return static_cast<double>(at_eight - at_four) / 4;
  };

  ASSERT_FALSE(large.acts.empty());
  EXPECT_EQ(large.acts, large.in_process_acts);
  EXPECT_LE(per_application(small.first.invokes, large.first.invokes), 5);
  EXPECT_LE(large.first.invokes, 8 * 5 + 25);
  EXPECT_EQ(large.first.gets.at("ActiveDocument"), 1);
  EXPECT_EQ(large.first.gets.at("MenuGroups"), 1);
  EXPECT_EQ(small.first.name_lookups, large.first.name_lookups);
  EXPECT_LE(large.first.name_lookups, 25);

  // The second run walks the loaded groups and projects: a few gets per element.
  EXPECT_LE(per_application(small.second.invokes, large.second.invokes), 6);
  if (GetParam().typed) {
    EXPECT_EQ(small.second.name_lookups, large.second.name_lookups);
  } else {
    EXPECT_GE(per_application(small.second.name_lookups, large.second.name_lookups), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, DispatchBudget,
                         ::testing::Values(HostKind{"Typed", true}, HostKind{"Untyped", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// When a held object is asked for again: two uses of it with something in between.
enum class Between { Nothing, MessageHandedOut, HostRefusedACall };

struct Staleness {
  const char* name;
  const char* member;        // the object held
  const char* refused_call;  // the member path a refusal fails
  Between between;
  long gets;  // of the member, over all uses
};

class HeldObjects : public ::testing::TestWithParam<Staleness> {};

TEST_P(HeldObjects, AreAskedForAgainOnlyAfterTheUserCouldActOrTheHostRefused) {
  FakePlatform platform;
  AddApplications(platform, 3);
  host::sim::Host host(host::sim::State{}, platform);
  auto shared = std::make_shared<ProxyShared>();
  const auto automation =
      CountingObject::Wrap(host::sim::AutomationDocument(host.Document()), "", shared);
  const auto application = host::dispatch::MakeDocument(automation.Get())->GetApplication();
  const std::string member = GetParam().member;
  int uses = 0;
  const auto use = [&] {
    if (member == "ActiveDocument") {
      application->SendCommand("(princ)\r");
    } else {
      // A menu the host has not loaded yet at each use.
      const auto name = "App" + std::to_string(uses++);
      application->LoadMenuGroup("C:\\Apps\\" + name + "\\" + name + ".mns");
    }
  };

  use();
  switch (GetParam().between) {
    case Between::Nothing:
      break;
    case Between::MessageHandedOut: {
      // As a dialog, a message box or the pump while the loader waits for a program takes it.
      ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), WM_USER, 0, 0));
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      }
      break;
    }
    case Between::HostRefusedACall:
      host.state().fail.insert(GetParam().refused_call);
      EXPECT_THROW(use(), host::Error);
      host.state().fail.clear();
      break;
  }
  use();
  EXPECT_EQ(shared->counts.gets[member], GetParam().gets);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldObjects,
    ::testing::Values(
        Staleness{"DocumentKept", "ActiveDocument", "", Between::Nothing, 1},
        Staleness{"DocumentAfterAMessage", "ActiveDocument", "", Between::MessageHandedOut, 2},
        Staleness{"DocumentAfterARefusal", "ActiveDocument", "ActiveDocument.SendCommand",
                  Between::HostRefusedACall, 2},
        Staleness{"MenuGroupsKept", "MenuGroups", "", Between::Nothing, 1},
        Staleness{"MenuGroupsAfterAMessage", "MenuGroups", "", Between::MessageHandedOut, 2},
        Staleness{"MenuGroupsAfterARefusal", "MenuGroups", "MenuGroups.Load",
                  Between::HostRefusedACall, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zet::testing
