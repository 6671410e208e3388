/*
 * Serves the port interfaces of the simulated host as late-bound COM objects, so that a client can
 * drive them through IDispatch as it would the real host. AutomationDocument wraps the root
 * document; gets on it and on its descendants create further wrappers around the same shared port
 * objects. Each wrapper is a table of named lambdas: a client resolves a name to a DISPID, then
 * Invoke picks the entry, checks the argument count, runs it and hands back its Variant. An
 * exception thrown by an entry becomes an HRESULT there, mostly with EXCEPINFO filled in.
 */
#include "host/sim/automation.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "com/bstr.h"
#include "com/com_object.h"
#include "com/error.h"
#include "com/excep_info.h"
#include "com/safe_array.h"
#include "com/variant.h"
#include "com/variant_enumerator.h"

namespace zet::host::sim {
namespace {

using com::ComPtr;
using com::Variant;

constexpr const wchar_t* kSource = L"AutoCAD (simulated)";

// The arguments of one call, first to last.
class Arguments {
 public:
  explicit Arguments(DISPPARAMS& params) : params_(params) {}

  UINT Count() const { return params_.cArgs; }
  // COM passes arguments last to first, hence the reversal: for SetVariable(name, value) the name
  // is rgvarg[1] and At(0) returns it. The index must be below Count(), or the unsigned
  // subtraction wraps; Invoke's count check ensures that before an entry runs.
  const VARIANT& At(UINT index) const { return params_.rgvarg[params_.cArgs - 1 - index]; }
  std::string Text(UINT index) const { return Variant(At(index)).AsText(); }
  long Number(UINT index) const { return Variant(At(index)).AsLong(); }
  // The variable a by-reference argument points at.
  VARIANT& Output(UINT index) const {
    VARIANT& target = com::Referenced(params_.rgvarg[params_.cArgs - 1 - index]);
    // A target still marked VT_BYREF is a reference to a typed variable, not a plain VARIANT that
    // can be given a new type and value.
    if ((V_VT(&target) & VT_BYREF) != 0) throw com::Error(DISP_E_TYPEMISMATCH, "Type mismatch");
    return target;
  }

 private:
  DISPPARAMS& params_;
};

enum class Kind { Get, Put, Call };

// One member: its name and what it does for a get, a put or a call.
struct Member {
  // Borrowed, not copied, so it must outlive the object; the tables here pass string literals.
  const wchar_t* name;
  Kind kind;
  // The lambdas capture their port object by shared_ptr, which keeps it alive for as long as a
  // client holds the wrapper.
  std::function<Variant(const Arguments&)> run;
  // The exact number a caller must pass; there are no optional arguments. A property put counts
  // its new value as one.
  UINT arguments = 0;
};

class ScriptObject : public com::ComObject<ScriptObject, IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // Reporting no type information leaves clients to find members by name through GetIDsOfNames.
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    // The out pointer is cleared even on failure, so that a caller does not release a stray value.
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    // names[0] is the member and the rest are its parameter names, which stay DISPID_UNKNOWN. A
    // request for two names thus still yields the member's id in ids[0], but fails as a whole.
    for (UINT at = 0; at < count; ++at) ids[at] = DISPID_UNKNOWN;
    ids[0] = IdOf(names[0]);
    // No member takes named arguments.
    return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT*) override {
    if (params == nullptr) return E_INVALIDARG;
    // Put flags win. The method flag alone means a call; method and get together, or get alone,
    // mean a get, and Find uses the raw flags to tell those two apart.
    const Kind kind = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 ? Kind::Put
                      : (flags & DISPATCH_METHOD) != 0 && (flags & DISPATCH_PROPERTYGET) == 0
                          ? Kind::Call
                          : Kind::Get;
    const Member* member = Find(id, kind, flags);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    const Arguments arguments(*params);
    if (arguments.Count() != member->arguments) return DISP_E_BADPARAMCOUNT;
    // No C++ exception may cross the COM boundary, so whatever an entry throws is turned into an
    // HRESULT here.
    try {
      Variant value = member->run(arguments);
      // Ownership of the value passes to the caller. Result may be null when the caller has no use
      // for it.
      if (result != nullptr) *result = value.Detach();
      return S_OK;
    } catch (...) {
      const auto failure = com::CurrentFailure();
      // A type mismatch is returned as a plain HRESULT, the way IDispatch reports bad arguments;
      // other failures go back as DISP_E_EXCEPTION with the details in EXCEPINFO.
      if (failure.hr == DISP_E_TYPEMISMATCH) return DISP_E_TYPEMISMATCH;
      com::FillExcepInfo(exception, failure.hr, kSource, failure.description);
    }
    return DISP_E_EXCEPTION;
  }

 protected:
  // Gives the reference-counting base access to the protected destructor.
  friend ComObject;
  explicit ScriptObject(std::vector<Member> members) : members_(std::move(members)) {}
  virtual ~ScriptObject() = default;

 private:
  // Names are matched as the host's automation matches them, without regard to case; a get
  // and a put of one property share the DISPID.
  DISPID IdOf(const wchar_t* name) const {
    // The enumerator has a fixed, reserved DISPID. This name resolves on every object, and on one
    // without such a member it is Invoke that fails.
    if (::lstrcmpiW(name, L"_NewEnum") == 0) return DISPID_NEWENUM;
    for (std::size_t index = 0; index < members_.size(); ++index) {
      // Ids start at 1 because 0 is DISPID_VALUE, the default member. The first match wins, which
      // is how a get and a put come to share an id.
      if (::lstrcmpiW(members_[index].name, name) == 0) return static_cast<DISPID>(index + 1);
    }
    return DISPID_UNKNOWN;
  }
  // A method is also reached by a get that carries the method flag, and a property by a call,
  // as script and Visual Basic clients make them.
  const Member* Find(DISPID id, Kind kind, WORD flags) const {
    const Member* found = nullptr;
    for (const auto& member : members_) {
      // Ids are compared through the name, not the position: the put entry of SupportPath sits at
      // index 1, yet its name resolves to id 1, that of the get entry at index 0.
      if (IdOf(member.name) != id) continue;
      if (member.kind == kind) return &member;
      // Only a fallback, so the loop goes on in case an entry of the exact kind follows. A get
      // without the method flag does not reach a method.
      if ((kind == Kind::Get && member.kind == Kind::Call && (flags & DISPATCH_METHOD) != 0) ||
          (kind == Kind::Call && member.kind == Kind::Get)) {
        found = &member;
      }
    }
    return found;
  }

  std::vector<Member> members_;
};

// Creates a new object at each use, so two reads of Preferences return distinct COM objects over
// the same port object.
template <class T, class... Args>
Variant New(Args&&... args) {
  auto object = com::Adopt<IDispatch>(new T(std::forward<Args>(args)...));
  return Variant::Object(object.Get());
}

// The result of puts and of methods that return no value.
Variant Nothing() { return Variant(); }

class Utility final : public ScriptObject {
 public:
  explicit Utility(std::shared_ptr<host::Document> document)
      : ScriptObject({{L"prompt", Kind::Call,
                       [document](const Arguments& args) {
                         document->Prompt(args.Text(0));
                         return Nothing();
                       },
                       1}}) {}
};

class Files final : public ScriptObject {
 public:
  explicit Files(std::shared_ptr<host::Application> application)
      : ScriptObject({
            {L"SupportPath", Kind::Get,
             [application](const Arguments&) { return Variant::Text(application->SupportPath()); }},
            {L"SupportPath", Kind::Put,
             [application](const Arguments& args) {
               application->SetSupportPath(args.Text(0));
               return Nothing();
             },
             1},
        }) {}
};

class Profiles final : public ScriptObject {
 public:
  explicit Profiles(std::shared_ptr<host::Application> application)
      : ScriptObject({
            {L"ActiveProfile", Kind::Get,
             [application](const Arguments&) {
               return Variant::Text(application->ActiveProfile());
             }},
            {L"GetAllProfileNames", Kind::Call,
             [application](const Arguments& args) {
               // Taken first, so that an unsuitable argument fails before the host is asked for
               // anything.
               VARIANT& out = args.Output(0);
               const auto names = application->GetAllProfileNames();
               com::SafeArray array(
                   ::SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size())));
               if (array.get() == nullptr) throw std::bad_alloc();
               for (LONG index = 0; index < static_cast<LONG>(names.size()); ++index) {
                 com::Bstr name(names[static_cast<std::size_t>(index)]);
                 // SafeArrayPutElement stores its own copy of the string, so the local Bstr still
                 // frees its own.
                 com::Check(::SafeArrayPutElement(array.get(), &index, name.Get()),
                            "SafeArrayPutElement");
               }
               ::VariantClear(&out);
               // The caller's variable is changed only once the array is complete; a failure while
               // filling it leaves the old value in place. Clearing it beforehand releases what it
               // held.
               V_VT(&out) = VT_ARRAY | VT_BSTR;
               V_ARRAY(&out) = array.Detach();
               return Nothing();
             },
             1},
        }) {}
};

class Preferences final : public ScriptObject {
 public:
  explicit Preferences(std::shared_ptr<host::Application> application)
      : ScriptObject({
            {L"Files", Kind::Get,
             [application](const Arguments&) { return New<Files>(application); }},
            {L"Profiles", Kind::Get,
             [application](const Arguments&) { return New<Profiles>(application); }},
        }) {}
};

// A walked element: a menu group or a VBA project, with its file member and its name.
class Element final : public ScriptObject {
 public:
  // Both strings are copied in, so an element keeps the values read when the collection was
  // fetched, whatever the host does later.
  Element(const wchar_t* file_member, std::string file, std::string name)
      : ScriptObject({
            {file_member, Kind::Get, [file](const Arguments&) { return Variant::Text(file); }},
            {L"name", Kind::Get, [name](const Arguments&) { return Variant::Text(name); }},
        }) {}
};

// A collection of elements, fetched from the host at each walk, Count or Item.
using Fetch = std::function<std::vector<Variant>()>;

// The entries share no cached list: each runs its own copy of fetch, so Count and a later Item may
// see different contents if the host changed in between.
std::vector<Member> CollectionMembers(const Fetch& fetch) {
  return {
      {L"_NewEnum", Kind::Get,
       [fetch](const Arguments&) {
         Variant value;
         // A client's For Each expects an IUnknown here, which it queries for IEnumVARIANT. The
         // enumerator gets the list fetched now, so a running walk does not follow later changes.
         V_VT(value.get()) = VT_UNKNOWN;
         V_UNKNOWN(value.get()) = com::NewVariantEnumerator(fetch()).Detach();
         return value;
       }},
      {L"Count", Kind::Get,
       [fetch](const Arguments&) { return Variant::Long(static_cast<long>(fetch().size())); }},
      {L"Item", Kind::Call,
       [fetch](const Arguments& args) {
         const auto items = fetch();
         const long index = args.Number(0);
         // Indexes start at 0: with two items, 0 and 1 are valid while -1 and 2 fail. Invoke
         // passes this error on with its description in EXCEPINFO.
         if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
           throw com::Error(DISP_E_BADINDEX, "The index is out of range");
         }
         return items[static_cast<std::size_t>(index)];
       },
       1},
  };
}

class MenuGroups final : public ScriptObject {
 public:
  explicit MenuGroups(std::shared_ptr<host::Application> application)
      : ScriptObject(Members(std::move(application))) {}

 private:
  // Static because it runs to build the base class's argument, before this object exists.
  static std::vector<Member> Members(std::shared_ptr<host::Application> application) {
    auto members = CollectionMembers([application] {
      std::vector<Variant> items;
      for (const auto& group : application->MenuGroups()) {
        items.push_back(New<Element>(L"MenuFileName", group->MenuFileName(), group->Name()));
      }
      return items;
    });
    // Appended last, so the shared entries keep their ids: Count is 2, Item 3 and Load 4, while
    // _NewEnum has its reserved one.
    members.push_back({L"Load", Kind::Call,
                       [application](const Arguments& args) {
                         application->LoadMenuGroup(args.Text(0));
                         return Nothing();
                       },
                       1});
    return members;
  }
};

class VBProjects final : public ScriptObject {
 public:
  explicit VBProjects(std::shared_ptr<host::Application> application)
      : ScriptObject(CollectionMembers([application] {
          std::vector<Variant> items;
          for (const auto& project : application->VBProjects()) {
            items.push_back(New<Element>(L"filename", project->FileName(), project->Name()));
          }
          return items;
        })) {}
};

class Vbe final : public ScriptObject {
 public:
  explicit Vbe(std::shared_ptr<host::Application> application)
      : ScriptObject({{L"VBProjects", Kind::Get,
                       [application](const Arguments&) { return New<VBProjects>(application); }}}) {
  }
};

// Built on the application, not on a document: the command goes to the application port.
class ActiveDocument final : public ScriptObject {
 public:
  explicit ActiveDocument(std::shared_ptr<host::Application> application)
      : ScriptObject({{L"SendCommand", Kind::Call,
                       [application](const Arguments& args) {
                         application->SendCommand(args.Text(0));
                         return Nothing();
                       },
                       1}}) {}
};

// Inside this namespace the plain name means this wrapper, so the port type has to be written
// host::Application; the same holds for Document.
class Application final : public ScriptObject {
 public:
  explicit Application(std::shared_ptr<host::Application> application)
      : ScriptObject({
            {L"Version", Kind::Get,
             [application](const Arguments&) { return Variant::Text(application->Version()); }},
            {L"Preferences", Kind::Get,
             [application](const Arguments&) { return New<Preferences>(application); }},
            {L"MenuGroups", Kind::Get,
             [application](const Arguments&) { return New<MenuGroups>(application); }},
            {L"ActiveDocument", Kind::Get,
             [application](const Arguments&) { return New<ActiveDocument>(application); }},
            {L"vbe", Kind::Get, [application](const Arguments&) { return New<Vbe>(application); }},
            {L"LoadDVB", Kind::Call,
             [application](const Arguments& args) {
               application->LoadDVB(args.Text(0));
               return Nothing();
             },
             1},
            {L"UnloadDVB", Kind::Call,
             [application](const Arguments& args) {
               application->UnloadDVB(args.Text(0));
               return Nothing();
             },
             1},
        }) {}
};

class Document final : public ScriptObject {
 public:
  explicit Document(std::shared_ptr<host::Document> document)
      : ScriptObject({
            {L"Application", Kind::Get,
             [document](const Arguments&) { return New<Application>(document->GetApplication()); }},
            {L"SetVariable", Kind::Call,
             [document](const Arguments& args) {
               // The value is read as a long and handed on as a 16-bit integer, so callers must
               // keep it within -32768 to 32767.
               document->SetVariable(args.Text(0), static_cast<std::int16_t>(args.Number(1)));
               return Nothing();
             },
             2},
            {L"utility", Kind::Get,
             [document](const Arguments&) { return New<Utility>(document); }},
        }) {}
};

}  // namespace

// The document must not be null, since the members use it unchecked. The returned pointer owns the
// new object's first reference.
com::ComPtr<IDispatch> AutomationDocument(std::shared_ptr<host::Document> document) {
  auto object = com::Adopt<IDispatch>(new Document(std::move(document)));
  return object;
}

}  // namespace zet::host::sim
