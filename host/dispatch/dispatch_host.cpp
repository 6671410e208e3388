#include "host/dispatch/dispatch_host.h"

#include <dispex.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com/bstr.h"
#include "com/error.h"
#include "com/excep_info.h"
#include "com/variant.h"
#include "host/dispatch/script_errors.h"
#include "win32/unique_handle.h"

namespace zet::host::dispatch {
namespace {

using com::ComPtr;
using com::Variant;

// ---------------------------------------------------------------------------------------------
// When a held object goes stale
//
// The host hands out many of its objects anew at every get (ActiveDocument, MenuGroups,
// Preferences, ...). An object reached by a property get is held and used again, so that a load
// sequence asks for ActiveDocument once and not before every SendCommand, until either
//   - this thread's message loop hands out a message: only then can the user act in the host
//     (switch or close drawings), in a modal dialog, a message box, or the pump while the
//     loader waits for a program; so one unit of work (the host calls between two turns of the
//     loop) never sees an object that an earlier one held, or
//   - a call on the object, or through it, fails: the host may have let go of it (a closed
//     drawing), so it is asked for again at the next use.
// Where the loop cannot be watched, an object serves the one use it was asked for.
// ---------------------------------------------------------------------------------------------

thread_local unsigned long messages_handed_out = 0;

LRESULT CALLBACK CountMessage(int code, WPARAM flags, LPARAM message) {
  if (code == HC_ACTION) ++messages_handed_out;
  return ::CallNextHookEx(nullptr, code, flags, message);
}

// Counts the messages the message loop of the thread that made it hands out.
class MessageLoopWatch {
 public:
  MessageLoopWatch()
      : hook_(::SetWindowsHookExW(WH_GETMESSAGE, CountMessage, nullptr, ::GetCurrentThreadId())) {}

  // Changes whenever the loop has handed out a message; nothing when the loop is not watched.
  std::optional<unsigned long> Turn() const {
    if (!hook_) return std::nullopt;
    return messages_handed_out;
  }

 private:
  win32::unique_hhook hook_;
};

// ---------------------------------------------------------------------------------------------
// DISPIDs
//
// Names are looked up once per table. Objects whose type information names one type (the guid
// of its type attributes) answer with that type's DISPIDs, so they share a table: the elements of
// a collection, an object asked for again. An object without type information, or one with
// members of its own (IDispatchEx, as script objects written in VBScript or JScript are), has a
// table of its own.
// ---------------------------------------------------------------------------------------------

using Names = std::map<std::string, DISPID>;

std::optional<GUID> TypeOf(IDispatch* object) {
  ComPtr<IDispatchEx> script_object;
  if (SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(&script_object)))) return std::nullopt;
  UINT count = 0;
  ComPtr<ITypeInfo> type;
  if (FAILED(object->GetTypeInfoCount(&count)) || count == 0 ||
      FAILED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type)) || !type) {
    return std::nullopt;
  }
  TYPEATTR* attributes = nullptr;
  if (FAILED(type->GetTypeAttr(&attributes)) || attributes == nullptr) return std::nullopt;
  const GUID guid = attributes->guid;
  type->ReleaseTypeAttr(attributes);
  if (IsEqualGUID(guid, GUID_NULL)) return std::nullopt;
  return guid;
}

class NameTables {
 public:
  std::shared_ptr<Names> For(IDispatch* object) {
    const auto type = TypeOf(object);
    if (!type) return std::make_shared<Names>();
    auto& names = by_type_[*type];
    if (!names) names = std::make_shared<Names>();
    return names;
  }

 private:
  struct GuidLess {
    bool operator()(const GUID& left, const GUID& right) const {
      return std::memcmp(&left, &right, sizeof(GUID)) < 0;
    }
  };
  std::map<GUID, std::shared_ptr<Names>, GuidLess> by_type_;
};

// What every object reached from one document or application shares.
struct Session {
  MessageLoopWatch loop;
  NameTables names;
};

// The text of a failed call: the member's own description, else the text of its result (a
// script engine's error number gets the engine's text).
std::string Describe(HRESULT hr, com::ExcepInfo& info) {
  if (hr == DISP_E_EXCEPTION) {
    auto description = info.Description();
    if (!description.empty()) return description;
    if (FAILED(info.get()->scode)) hr = info.get()->scode;
  }
  const auto script_text = ScriptErrorText(hr);
  return script_text.empty() ? com::HresultText(hr) : script_text;
}

ComPtr<IDispatch> AsObject(const Variant& value, const std::string& member) {
  ComPtr<IDispatch> object;
  try {
    object = value.AsObject();
  } catch (const com::Error&) {
    throw host::Error(member + " gave no object");
  }
  if (!object) throw host::Error("Object variable not set: " + member);
  return object;
}

class Object {
 public:
  Object(ComPtr<IDispatch> object, std::shared_ptr<Session> session)
      : object_(std::move(object)),
        session_(std::move(session)),
        names_(session_->names.For(object_.Get())) {}

  IDispatch* get() const { return object_.Get(); }

  // A new object from `member`, not held (see With for the held ones).
  Object Fetch(const std::string& member) {
    return Object(AsObject(Get(member), member), session_);
  }

  Variant Get(const std::string& member) { return Invoke(member, DISPATCH_PROPERTYGET, {}); }

  Variant Call(const std::string& member, std::vector<Variant> args) {
    return Invoke(member, DISPATCH_METHOD, std::move(args));
  }

  void Put(const std::string& member, Variant value) {
    std::vector<Variant> args;
    args.push_back(std::move(value));
    Invoke(member, DISPATCH_PROPERTYPUT, std::move(args));
  }

  // Runs `use` on the object `member` gives, held as the rule above says; a failure of `use`
  // lets go of it.
  template <class Use>
  decltype(auto) With(const std::string& member, Use&& use) {
    Object& object = Held(member);
    try {
      return use(object);
    } catch (...) {
      held_.erase(member);
      throw;
    }
  }

  // The elements of a collection: through its enumerator, or by Count and Item (from 0, as the
  // host counts) when it has none, as script objects do not.
  std::vector<Object> Elements(const std::string& collection_name) {
    std::vector<Object> elements;
    Variant enumerator;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    com::ExcepInfo info;
    const HRESULT hr = object_->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                       DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                                       enumerator.get(), info.get(), nullptr);
    if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME || hr == E_NOTIMPL) {
      const long count = Get("Count").AsLong();
      for (long index = 0; index < count; ++index) {
        std::vector<Variant> args;
        args.push_back(Variant::Long(index));
        elements.emplace_back(
            AsObject(Invoke("Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args)),
                     collection_name),
            session_);
      }
      return elements;
    }
    if (FAILED(hr)) throw host::Error(Describe(hr, info));

    ComPtr<IEnumVARIANT> items;
    const auto plain = com::Dereferenced(*enumerator.get());
    IUnknown* unknown = plain.type() == VT_UNKNOWN    ? V_UNKNOWN(plain.get())
                        : plain.type() == VT_DISPATCH ? V_DISPATCH(plain.get())
                                                      : nullptr;
    if (unknown == nullptr || FAILED(unknown->QueryInterface(IID_PPV_ARGS(&items)))) {
      throw host::Error(collection_name + ": the collection gave no enumerator");
    }
    for (;;) {
      Variant item;
      ULONG fetched = 0;
      const HRESULT next = items->Next(1, item.get(), &fetched);
      if (FAILED(next)) throw host::Error(com::HresultText(next));
      if (next != S_OK || fetched == 0) break;
      elements.emplace_back(AsObject(item, collection_name), session_);
    }
    return elements;
  }

 private:
  struct HeldObject {
    std::unique_ptr<Object> object;
    std::optional<unsigned long> turn;  // of the message loop when it was fetched
  };

  Object& Held(const std::string& member) {
    auto found = held_.find(member);
    const auto turn = session_->loop.Turn();
    if (found != held_.end() && turn && found->second.turn == turn) return *found->second.object;
    auto object = std::make_unique<Object>(Fetch(member));
    // The get itself may have let the loop turn; the object belongs to the turn after it.
    auto& held = held_[member];
    held = {std::move(object), session_->loop.Turn()};
    return *held.object;
  }

  DISPID Id(const std::string& member) {
    const auto found = names_->find(member);
    if (found != names_->end()) return found->second;
    const auto wide = com::Widen(member);
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = E_NOTIMPL;
    // Script objects answer by IDispatchEx (some script engines only there).
    ComPtr<IDispatchEx> script_object;
    if (SUCCEEDED(object_.As(&script_object))) {
      com::Bstr name(wide.c_str());
      hr = script_object->GetDispID(name.Get(), fdexNameCaseInsensitive, &id);
    }
    if (FAILED(hr)) {
      LPOLESTR name = const_cast<LPOLESTR>(wide.c_str());
      hr = object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    }
    if (FAILED(hr)) {
      throw host::Error("Object doesn't support this property or method: " + member);
    }
    names_->emplace(member, id);
    return id;
  }

  Variant Invoke(const std::string& member, WORD flags, std::vector<Variant> args) {
    const DISPID id = Id(member);
    // Automation takes the arguments last to first.
    std::vector<VARIANT> reversed;
    reversed.reserve(args.size());
    for (auto at = args.rbegin(); at != args.rend(); ++at) reversed.push_back(*at->get());
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    if (flags == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
    }
    Variant result;
    com::ExcepInfo info;
    UINT bad_argument = 0;
    const HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                       flags == DISPATCH_PROPERTYPUT ? nullptr : result.get(),
                                       info.get(), &bad_argument);
    if (FAILED(hr)) throw host::Error(Describe(hr, info));
    return result;
  }

  ComPtr<IDispatch> object_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<Names> names_;
  std::map<std::string, HeldObject> held_;
};

// A named element of a walked collection (menu group, VBA project).
template <class Port>
class NamedElement : public Port {
 public:
  NamedElement(Object object, const char* file_member)
      : object_(std::move(object)), file_member_(file_member) {}

 protected:
  std::string File() { return object_.Get(file_member_).AsText(); }
  std::string GetName() { return object_.Get("name").AsText(); }

 private:
  Object object_;
  const char* file_member_;
};

class MenuGroup : public NamedElement<host::MenuGroup> {
 public:
  explicit MenuGroup(Object object) : NamedElement(std::move(object), "MenuFileName") {}
  std::string MenuFileName() override { return File(); }
  std::string Name() override { return GetName(); }
};

class VBProject : public NamedElement<host::VBProject> {
 public:
  explicit VBProject(Object object) : NamedElement(std::move(object), "filename") {}
  std::string FileName() override { return File(); }
  std::string Name() override { return GetName(); }
};

std::vector<std::string> ArrayOfTexts(const Variant& value, const std::string& member) {
  const auto plain = com::Dereferenced(*value.get());
  if ((plain.type() & VT_ARRAY) == 0 || V_ARRAY(plain.get()) == nullptr ||
      ::SafeArrayGetDim(V_ARRAY(plain.get())) != 1) {
    throw host::Error(member + " gave no list of names");
  }
  SAFEARRAY* array = V_ARRAY(plain.get());
  LONG lower = 0;
  LONG upper = -1;
  com::Check(::SafeArrayGetLBound(array, 1, &lower), "SafeArrayGetLBound");
  com::Check(::SafeArrayGetUBound(array, 1, &upper), "SafeArrayGetUBound");
  const VARTYPE element_type = plain.type() & VT_TYPEMASK;
  std::vector<std::string> texts;
  for (LONG index = lower; index <= upper; ++index) {
    Variant element;
    if (element_type == VT_VARIANT) {
      com::Check(::SafeArrayGetElement(array, &index, element.get()), "SafeArrayGetElement");
    } else if (element_type == VT_BSTR) {
      BSTR text = nullptr;
      com::Check(::SafeArrayGetElement(array, &index, &text), "SafeArrayGetElement");
      V_VT(element.get()) = VT_BSTR;
      V_BSTR(element.get()) = text;
    } else {
      throw host::Error(member + " gave no list of names");
    }
    texts.push_back(element.AsText());
  }
  return texts;
}

class Application : public host::Application {
 private:
  // Preferences.Files and Preferences.Profiles, held as every object reached by a get.
  template <class Use>
  decltype(auto) WithFiles(Use&& use) {
    return object_.With("Preferences", [&](Object& preferences) {
      return preferences.With("Files", std::forward<Use>(use));
    });
  }
  template <class Use>
  decltype(auto) WithProfiles(Use&& use) {
    return object_.With("Preferences", [&](Object& preferences) {
      return preferences.With("Profiles", std::forward<Use>(use));
    });
  }

 public:
  explicit Application(Object object) : object_(std::move(object)) {}

  IDispatch* get() const { return object_.get(); }

  std::string Version() override { return object_.Get("Version").AsText(); }

  std::string SupportPath() override {
    return WithFiles([](Object& files) { return files.Get("SupportPath").AsText(); });
  }

  void SetSupportPath(const std::string& path) override {
    WithFiles([&](Object& files) { files.Put("SupportPath", Variant::Text(path)); });
  }

  std::string ActiveProfile() override {
    return WithProfiles([](Object& profiles) { return profiles.Get("ActiveProfile").AsText(); });
  }

  std::vector<std::string> GetAllProfileNames() override {
    // The names come back in the by-reference argument.
    Variant names;
    Variant reference;
    V_VT(reference.get()) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(reference.get()) = names.get();
    std::vector<Variant> args;
    args.push_back(reference);  // a by-reference copy points at `names` as well
    WithProfiles([&](Object& profiles) { profiles.Call("GetAllProfileNames", std::move(args)); });
    return ArrayOfTexts(names, "GetAllProfileNames");
  }

  std::vector<std::unique_ptr<host::MenuGroup>> MenuGroups() override {
    std::vector<std::unique_ptr<host::MenuGroup>> groups;
    auto elements = object_.With(
        "MenuGroups", [](Object& collection) { return collection.Elements("MenuGroups"); });
    for (auto& element : elements) {
      groups.push_back(std::make_unique<MenuGroup>(std::move(element)));
    }
    return groups;
  }

  void LoadMenuGroup(const std::string& path) override {
    object_.With("MenuGroups", [&](Object& groups) { groups.Call("Load", Texts(path)); });
  }

  void SendCommand(const std::string& text) override {
    object_.With("ActiveDocument",
                 [&](Object& document) { document.Call("SendCommand", Texts(text)); });
  }

  std::vector<std::unique_ptr<host::VBProject>> VBProjects() override {
    std::vector<std::unique_ptr<host::VBProject>> projects;
    auto elements = object_.With("vbe", [](Object& vbe) {
      return vbe.With("VBProjects",
                      [](Object& collection) { return collection.Elements("VBProjects"); });
    });
    for (auto& element : elements) {
      projects.push_back(std::make_unique<VBProject>(std::move(element)));
    }
    return projects;
  }

  void LoadDVB(const std::string& path) override { object_.Call("LoadDVB", Texts(path)); }
  void UnloadDVB(const std::string& path) override { object_.Call("UnloadDVB", Texts(path)); }

 private:
  static std::vector<Variant> Texts(const std::string& text) {
    std::vector<Variant> args;
    args.push_back(Variant::Text(text));
    return args;
  }

  Object object_;
};

class Document : public host::Document {
 public:
  explicit Document(Object object) : object_(std::move(object)) {}

  std::shared_ptr<host::Application> GetApplication() override {
    return std::make_shared<Application>(object_.Fetch("Application"));
  }

  void SetVariable(const std::string& name, std::int16_t value) override {
    std::vector<Variant> args;
    args.push_back(Variant::Text(name));
    args.push_back(Variant::Short(value));
    object_.Call("SetVariable", std::move(args));
  }

  void Prompt(const std::string& text) override {
    std::vector<Variant> args;
    args.push_back(Variant::Text(text));
    object_.With("utility", [&](Object& utility) { utility.Call("prompt", std::move(args)); });
  }

 private:
  Object object_;
};

}  // namespace

std::shared_ptr<host::Document> MakeDocument(IDispatch* document) {
  return std::make_shared<Document>(Object(document, std::make_shared<Session>()));
}

std::shared_ptr<host::Application> MakeApplication(IDispatch* application) {
  return std::make_shared<Application>(Object(application, std::make_shared<Session>()));
}

com::ComPtr<IDispatch> DispatchOf(host::Application* application) {
  const auto* adapter = dynamic_cast<Application*>(application);
  return com::ComPtr<IDispatch>(adapter == nullptr ? nullptr : adapter->get());
}

}  // namespace zet::host::dispatch
