#include "host/dispatch/dispatch_host.h"

#include <dispex.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/bstr.h"
#include "com/error.h"
#include "com/excep_info.h"
#include "com/variant.h"
#include "host/dispatch/script_errors.h"

namespace zet::host::dispatch {
namespace {

using com::ComPtr;
using com::Variant;

// DISPIDs asked for once per object and member name. The objects reached from one object by
// the same member (the host hands out the same Preferences each time) share one cache.
struct Names {
  std::map<std::string, DISPID> ids;
  std::map<std::string, std::shared_ptr<Names>> members;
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

class Object {
 public:
  Object(ComPtr<IDispatch> object, std::shared_ptr<Names> names)
      : object_(std::move(object)), names_(std::move(names)) {}

  IDispatch* get() const { return object_.Get(); }

  Variant Get(const std::string& member) { return Invoke(member, DISPATCH_PROPERTYGET, {}); }

  Object GetObject(const std::string& member) {
    auto& names = names_->members[member];
    if (!names) names = std::make_shared<Names>();
    return Object(AsObject(Get(member), member), names);
  }

  Variant Call(const std::string& member, std::vector<Variant> args) {
    return Invoke(member, DISPATCH_METHOD, std::move(args));
  }

  void Put(const std::string& member, Variant value) {
    std::vector<Variant> args;
    args.push_back(std::move(value));
    Invoke(member, DISPATCH_PROPERTYPUT, std::move(args));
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
            std::make_shared<Names>());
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
      elements.emplace_back(AsObject(item, collection_name), std::make_shared<Names>());
    }
    return elements;
  }

 private:
  DISPID Id(const std::string& member) {
    const auto found = names_->ids.find(member);
    if (found != names_->ids.end()) return found->second;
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
    names_->ids.emplace(member, id);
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

  static ComPtr<IDispatch> AsObject(const Variant& value, const std::string& member) {
    ComPtr<IDispatch> object;
    try {
      object = value.AsObject();
    } catch (const com::Error&) {
      throw host::Error(member + " gave no object");
    }
    if (!object) throw host::Error("Object variable not set: " + member);
    return object;
  }

  ComPtr<IDispatch> object_;
  std::shared_ptr<Names> names_;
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
 public:
  explicit Application(Object object) : object_(std::move(object)) {}

  IDispatch* get() const { return object_.get(); }

  std::string Version() override { return object_.Get("Version").AsText(); }

  std::string SupportPath() override { return Files().Get("SupportPath").AsText(); }

  void SetSupportPath(const std::string& path) override {
    Files().Put("SupportPath", Variant::Text(path));
  }

  std::string ActiveProfile() override { return Profiles().Get("ActiveProfile").AsText(); }

  std::vector<std::string> GetAllProfileNames() override {
    // The names come back in the by-reference argument.
    Variant names;
    Variant reference;
    V_VT(reference.get()) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(reference.get()) = names.get();
    std::vector<Variant> args;
    args.push_back(reference);  // a by-reference copy points at `names` as well
    Profiles().Call("GetAllProfileNames", std::move(args));
    return ArrayOfTexts(names, "GetAllProfileNames");
  }

  std::vector<std::unique_ptr<host::MenuGroup>> MenuGroups() override {
    std::vector<std::unique_ptr<host::MenuGroup>> groups;
    for (auto& element : object_.GetObject("MenuGroups").Elements("MenuGroups")) {
      groups.push_back(std::make_unique<MenuGroup>(std::move(element)));
    }
    return groups;
  }

  void LoadMenuGroup(const std::string& path) override {
    object_.GetObject("MenuGroups").Call("Load", Texts(path));
  }

  void SendCommand(const std::string& text) override {
    object_.GetObject("ActiveDocument").Call("SendCommand", Texts(text));
  }

  std::vector<std::unique_ptr<host::VBProject>> VBProjects() override {
    std::vector<std::unique_ptr<host::VBProject>> projects;
    for (auto& element : object_.GetObject("vbe").GetObject("VBProjects").Elements("VBProjects")) {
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
  Object Files() { return object_.GetObject("Preferences").GetObject("Files"); }
  Object Profiles() { return object_.GetObject("Preferences").GetObject("Profiles"); }

  Object object_;
};

class Document : public host::Document {
 public:
  explicit Document(Object object) : object_(std::move(object)) {}

  std::shared_ptr<host::Application> GetApplication() override {
    return std::make_shared<Application>(object_.GetObject("Application"));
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
    object_.GetObject("utility").Call("prompt", std::move(args));
  }

 private:
  Object object_;
};

}  // namespace

std::shared_ptr<host::Document> MakeDocument(IDispatch* document) {
  return std::make_shared<Document>(Object(document, std::make_shared<Names>()));
}

std::shared_ptr<host::Application> MakeApplication(IDispatch* application) {
  return std::make_shared<Application>(Object(application, std::make_shared<Names>()));
}

com::ComPtr<IDispatch> DispatchOf(host::Application* application) {
  const auto* adapter = dynamic_cast<Application*>(application);
  return com::ComPtr<IDispatch>(adapter == nullptr ? nullptr : adapter->get());
}

}  // namespace zet::host::dispatch
