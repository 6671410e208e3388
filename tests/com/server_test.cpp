// ZET_Loader.dll loaded as COM loads it (LoadLibrary, DllGetClassObject), without the
// registry: its resources, its objects, and InitLoader called every way callers call it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "com_test_support.h"
#include "host/sim/automation.h"
#include "loader/com/ZETLoader.h"

namespace zet::testing {
namespace {

using com::Bstr;
using com::ComPtr;
using com::Variant;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Calls the DLL's exports directly instead of going through CoCreateInstance, so a class id works
// here although the DLL is not registered. SetUp fetches the two entry points, Factory and Create
// build objects through them, and Invoke makes the late-bound InitLoader calls. A test must
// release its interface pointers before TearDown, which they do as locals of the test body.
class Server : public ComScratch {
 protected:
  void SetUp() override {
    // The base class comes first because it makes the scratch copy and sets dll, the path loaded
    // next.
    ComScratch::SetUp();
    module_ = ::LoadLibraryW(dll.c_str());
    ASSERT_NE(module_, nullptr);
    // GetProcAddress returns a generic function pointer. The step through void* turns it into the
    // exact type of the member without a warning about unrelated function types.
    get_class_object_ = reinterpret_cast<decltype(get_class_object_)>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllGetClassObject")));
    can_unload_now_ = reinterpret_cast<decltype(can_unload_now_)>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllCanUnloadNow")));
    // Checked here so that Factory and CanUnloadNow can call the pointers without a null test of
    // their own.
    ASSERT_NE(get_class_object_, nullptr);
    ASSERT_NE(can_unload_now_, nullptr);
  }
  // The module goes before the scratch folder, because Windows does not delete a DLL file while it
  // is loaded.
  void TearDown() override {
    ::FreeLibrary(module_);
    ComScratch::TearDown();
  }

  // Returns a new reference to the class factory. The check is an EXPECT because a gtest ASSERT
  // can only stand in a function that returns void.
  ComPtr<IClassFactory> Factory(const CLSID& clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(get_class_object_(clsid, IID_IClassFactory, &factory), S_OK);
    return factory;
  }
  // Builds an object as CoCreateInstance would: class factory first, then CreateInstance without
  // an outer object. The temporary factory is released at the end of the statement, so afterwards
  // the returned object alone holds a reference in the server.
  template <class Interface>
  ComPtr<Interface> Create(const CLSID& clsid) {
    ComPtr<Interface> object;
    EXPECT_EQ(Factory(clsid)->CreateInstance(nullptr, IID_PPV_ARGS(&object)), S_OK);
    return object;
  }
  // S_OK means the DLL may be unloaded, S_FALSE that an object or a lock still holds it. Both are
  // success codes, so compare with the exact value and not with SUCCEEDED.
  HRESULT CanUnloadNow() { return can_unload_now_(); }

  // The calls that acted on the host, as "member(args)".
  static std::vector<std::string> Acts(const host::sim::Host& host) {
    // Keeps the order of the transcript and drops calls that did not act, so comparing two results
    // compares both the actions and their sequence. SetVariable with its two arguments becomes
    // SetVariable["ACADLSPASDOC",1].
    std::vector<std::string> acts;
    for (const auto& call : host.transcript()) {
      if (call.acts) acts.push_back(call.member + call.args.dump());
    }
    return acts;
  }

  // Late-bound InitLoader with `args` first to last; returns the HRESULT.
  static HRESULT Invoke(IDispatch* loader, std::vector<VARIANT> args, Variant& result,
                        UINT* bad_argument = nullptr, std::string* description = nullptr) {
    // A writable array, because GetIDsOfNames takes LPOLESTR, a pointer to non-const characters.
    wchar_t name[] = L"InitLoader";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(loader->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    // Automation expects the arguments last to first. {document, message, show} is passed as show
    // in rgvarg[0], message in rgvarg[1] and document in rgvarg[2], and bad_argument counts in
    // that order too. The copies are shallow: the caller's variants still own the strings and
    // objects and must live until the call returns.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // No named arguments, as a method call needs none; the property puts elsewhere in these tests
    // do.
    DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    com::ExcepInfo exception;
    const HRESULT hr = loader->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                      result.get(), exception.get(), bad_argument);
    // Copied out before exception goes out of scope.
    if (description != nullptr) *description = exception.Description();
    return hr;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so COM stays initialised on
  // this thread for as long as the DLL is loaded.
  Apartment apartment_;
  HMODULE module_ = nullptr;
  // The calling convention belongs to the type: in a 32-bit process STDAPICALLTYPE is __stdcall,
  // where the callee clears the stack, and a pointer without it would corrupt the stack on return.
  HRESULT(STDAPICALLTYPE* get_class_object_)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* can_unload_now_)() = nullptr;
};

// Makes a variant that points at target, as a script engine passes a variable. What the server
// writes through it lands in target. It owns nothing, so it needs no clearing, but target must
// outlive every use of it.
VARIANT Reference(VARIANT* target) {
  VARIANT reference;
  V_VT(&reference) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&reference) = target;
  return reference;
}

// "8000000E text": a failed early-bound call's result and the text of the error info it left.
std::string Refusal(HRESULT hr) {
  // Eight hex digits and the terminating zero need nine characters, so 16 are enough.
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
  ComPtr<IErrorInfo> info;
  Bstr description;
  // GetErrorInfo takes the error object off the thread, so its text can be read once and does not
  // leak into the next Refusal. With no error object it returns S_FALSE and the text after the
  // code stays empty.
  if (::GetErrorInfo(0, &info) == S_OK) info->GetDescription(description.Put());
  return std::string(code) + " " + com::ToUtf8(description.Get());
}

// Late-bound call of `member` with `flags` and `args` (first to last); the EXCEPINFO text lands
// in `*description`.
HRESULT Call(IDispatch* object, const wchar_t* member, WORD flags, std::vector<VARIANT> args,
             Variant* result = nullptr, std::string* description = nullptr,
             UINT* bad_argument = nullptr) {
  // A null member asks for the enumerator by its fixed id, without a name lookup.
  DISPID id = DISPID_NEWENUM;
  if (member != nullptr) {
    // GetIDsOfNames only reads the name; the cast is needed because its parameter type is not
    // const.
    LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  }
  // Reversed for rgvarg, as in Server::Invoke: of two arguments the first arrives as rgvarg[1],
  // the second as rgvarg[0].
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  // A property put must name its new value with DISPID_PROPERTYPUT, for a put by reference as
  // well. Hence one named argument for puts and none for calls and gets.
  const bool is_put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params = {reversed.data(), is_put ? &put : nullptr, static_cast<UINT>(reversed.size()),
                       is_put ? 1u : 0u};
  com::ExcepInfo exception;
  // A null result is passed on as null, which Automation allows when the caller wants no return
  // value and requires for property puts.
  const HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                     result != nullptr ? result->get() : nullptr, exception.get(), bad_argument);
  if (description != nullptr) *description = exception.Description();
  return hr;
}

// Runs `body`, and ends the test program with a failure should it not return within a minute
// (a call that never returns would otherwise hold the whole test run).
template <class Body>
void WithinAMinute(const char* what, Body&& body) {
  // The body runs on the calling thread, since that is the thread whose apartment holds the COM
  // objects; only the waiting is done on a second thread. A call stuck in a loop cannot be
  // interrupted from outside, so the watchdog ends the whole process.
  std::promise<void> done;
  std::thread watchdog([finished = done.get_future(), what]() mutable {
    if (finished.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
      std::fprintf(stderr, "FAILED: %s did not return within a minute\n", what);
      // TerminateProcess does not flush the C runtime's buffers, so the message is pushed out
      // first.
      std::fflush(stderr);
      ::TerminateProcess(::GetCurrentProcess(), 1);
    }
  });
  body();
  // Must come before join: without it the watchdog would wait out its minute and end the process
  // although the body had returned. A failed ASSERT inside a lambda body only returns from that
  // lambda, so this line is still reached.
  done.set_value();
  watchdog.join();
}

// COM and regsvr32 look the entry points up by their plain names. In a 32-bit build a __stdcall
// function is otherwise decorated with its argument bytes, such as @12 for the three four-byte
// arguments of DllGetClassObject.
TEST_F(Server, ExportsItsEntryPointsUndecorated) {
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                           "DllUnregisterServer", "DllInstall"}) {
    EXPECT_NE(::GetProcAddress(module_, name), nullptr) << name;
  }
}

TEST_F(Server, CarriesItsVersionInformationAndTheDialogIcon) {
  DWORD ignored = 0;
  // The size is 0 when the file has no version resource, which leaves the block empty and stops
  // the test at the next line.
  std::vector<BYTE> block(::GetFileVersionInfoSizeW(dll.c_str(), &ignored));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(
      ::GetFileVersionInfoW(dll.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  // The pointer returned leads into block and is valid only as long as block is.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  // The upper word holds the first part of the version and the lower word the second: 1.1 is
  // 0x00010001. The fourth part, 131, is the lower word of dwFileVersionLS.
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 1u);
  EXPECT_EQ(fixed->dwFileVersionLS & 0xFFFF, 131u);
  auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    // The eight hex digits are the language and the code page of the string table: 0409 is US
    // English, 04B0 is 1200, Unicode. Text stored under another pair would not be found.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // A missing entry comes back as an empty text, so the comparison fails and names the value
    // instead of reading a null pointer.
    if (!::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
      return std::string();
    }
    return com::Narrow(value);
  };
  EXPECT_EQ(text(L"ProductName"), "ZETLoader");
  EXPECT_EQ(text(L"OriginalFilename"), "ZET_Loader.dll");
  EXPECT_EQ(text(L"FileVersion"), "1.1.0.131");
  EXPECT_THAT(text(L"LegalCopyright"), HasSubstr("Copyright"));

  // Width and height 0 without LR_DEFAULTSIZE load the icon at the size stored in the resource, so
  // the 24 by 24 checked below is the resource's own size and not the system's icon size.
  const auto icon = static_cast<HICON>(
      ::LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  ICONINFO info = {};
  // GetIconInfo creates two bitmaps that belong to the caller, so both are deleted along with the
  // icon.
  ASSERT_TRUE(::GetIconInfo(icon, &info));
  BITMAP bitmap = {};
  ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 24);
  EXPECT_EQ(bitmap.bmHeight, 24);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  ::DestroyIcon(icon);
}

TEST_F(Server, ItsTypeLibraryDescribesTheClassesWithTheirMembersInOrder) {
  ComPtr<ITypeLib> library;
  // REGKIND_NONE reads the library without registering it, so the test leaves the registry alone.
  ASSERT_EQ(::LoadTypeLibEx(dll.c_str(), REGKIND_NONE, &library), S_OK);
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 0);
  EXPECT_TRUE(IsEqualGUID(attributes->guid, LIBID_ZETLoader));
  // The attributes belong to the library and are given back to it; every TYPEATTR and FUNCDESC
  // below is returned to its type info in the same way.
  library->ReleaseTLibAttr(attributes);
  Bstr name;
  // Index -1 asks for the documentation of the library itself rather than of one of its types.
  ASSERT_EQ(library->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(com::ToUtf8(name.Get()), "ZETLoader");

  // "name kind" for each vtable entry after IDispatch's.
  auto members = [&](REFIID iid) {
    ComPtr<ITypeInfo> dispatch_side;
    EXPECT_EQ(library->GetTypeInfoOfGuid(iid, &dispatch_side), S_OK);
    // The vtable side of the dual interface lists its own members only.
    HREFTYPE vtable_side = 0;
    // Index -1 is the special value that leads from the dispatch side of a dual interface to its
    // vtable side.
    EXPECT_EQ(dispatch_side->GetRefTypeOfImplType(-1, &vtable_side), S_OK);
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(dispatch_side->GetRefTypeInfo(vtable_side, &info), S_OK);
    TYPEATTR* type = nullptr;
    info->GetTypeAttr(&type);
    EXPECT_EQ(type->typekind, TKIND_INTERFACE);
    EXPECT_NE(type->wTypeFlags & TYPEFLAG_FDUAL, 0) << "dual";
    std::vector<std::string> entries;
    // The index runs in declaration order, which is the order of the vtable. Early-bound clients
    // call by slot, so a member moved or inserted in the middle would break programs already
    // compiled, and this test shows it.
    for (UINT at = 0; at < type->cFuncs; ++at) {
      FUNCDESC* function = nullptr;
      info->GetFuncDesc(at, &function);
      Bstr member;
      info->GetDocumentation(function->memid, member.Put(), nullptr, nullptr, nullptr);
      // Indexed by INVOKEKIND, whose values are single bits: 1 for a method, 2 for a get, 4 for a
      // put and 8 for a put by reference. The entries between them are fillers.
      const char* kinds[] = {"", "call", "get", "", "let", "", "", "", "set"};
      entries.push_back(com::ToUtf8(member.Get()) + " " + kinds[function->invkind]);
      info->ReleaseFuncDesc(function);
    }
    info->ReleaseTypeAttr(type);
    return entries;
  };
  // The text property has a let and the two object properties have a set, matching the assignment
  // with and without Set in Visual Basic.
  EXPECT_THAT(members(IID_IApplication),
              ElementsAre("ZETRootPath get", "ZETRootPath let", "AcadApp get", "AcadApp set",
                          "AppConfColl get", "AppConfColl set", "InitLoader call"));
  // Each field contributes its get directly followed by its let, so the 14 names give 28 expected
  // entries.
  std::vector<std::string> fields;
  for (const char* field :
       {"AppDirName", "AppID", "AppName", "AppDescription", "AutoLoad", "BaseAcadApp", "MenuLoad",
        "LispLoad", "VlxLoad", "ArxLoad", "DvbLoad", "DvbUnLoad", "DLLRegister", "FormIndex"}) {
    fields.push_back(std::string(field) + " get");
    fields.push_back(std::string(field) + " let");
  }
  EXPECT_EQ(members(IID_IAppConfig), fields);

  for (const CLSID* clsid : {&CLSID_Application, &CLSID_AppConfig}) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(library->GetTypeInfoOfGuid(*clsid, &info), S_OK);
    TYPEATTR* type = nullptr;
    info->GetTypeAttr(&type);
    // Without this flag the type library would present the class as one that clients cannot create
    // with New.
    EXPECT_NE(type->wTypeFlags & TYPEFLAG_FCANCREATE, 0);
    info->ReleaseTypeAttr(type);
  }
}

TEST_F(Server, AnAppConfigCreatedOnItsOwnKeepsWhatIsSet) {
  const auto record = Create<IAppConfig>(CLSID_AppConfig);
  Bstr text;
  // The -1 in both numbers shows that the getters really write the zeros expected of a fresh
  // record.
  long id = -1;
  short index = -1;
  ASSERT_EQ(record->get_AppName(text.Put()), S_OK);
  EXPECT_EQ(com::ToUtf8(text.Get()), "");
  ASSERT_EQ(record->get_AppID(&id), S_OK);
  ASSERT_EQ(record->get_FormIndex(&index), S_OK);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(index, 0);

  EXPECT_EQ(record->put_AppName(Bstr("Flächen").Get()), S_OK);
  EXPECT_EQ(record->put_DvbUnLoad(Bstr("a.dvb;b.dvb").Get()), S_OK);
  // A negative number checks that the sign survives the round trip.
  EXPECT_EQ(record->put_AppID(-12), S_OK);
  EXPECT_EQ(record->put_FormIndex(3), S_OK);
  record->get_AppName(text.Put());
  EXPECT_EQ(com::ToUtf8(text.Get()), "Flächen");
  record->get_DvbUnLoad(text.Put());
  EXPECT_EQ(com::ToUtf8(text.Get()), "a.dvb;b.dvb");
  record->get_AppID(&id);
  record->get_FormIndex(&index);
  EXPECT_EQ(id, -12);
  EXPECT_EQ(index, 3);

  // Late-bound, the value in a script variable (VT_BYREF|VT_VARIANT).
  wchar_t member[] = L"LispLoad";
  LPOLESTR names[] = {member};
  DISPID dispid = 0;
  ASSERT_EQ(record->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
  auto value = Variant::Text("x.lsp|x:start");
  // The server has to look through the reference to find the text; value keeps owning it.
  VARIANT argument = Reference(value.get());
  DISPID put = DISPID_PROPERTYPUT;
  // One argument, and that one named as the value of the put.
  DISPPARAMS params = {&argument, &put, 1, 1};
  EXPECT_EQ(record->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params,
                           nullptr, nullptr, nullptr),
            S_OK);
  record->get_LispLoad(text.Put());
  EXPECT_EQ(com::ToUtf8(text.Get()), "x.lsp|x:start");
}

TEST_F(Server, CanBeUnloadedExactlyWhenNothingLives) {
  // Nothing has been created yet, so this also shows that loading the DLL alone does not hold it.
  EXPECT_EQ(CanUnloadNow(), S_OK);
  {
    // A living class factory is enough to hold the DLL, even before it has created anything.
    const auto factory = Factory(CLSID_Application);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    ComPtr<IApplication> loader;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(&loader)), S_OK);
    ComPtr<IAppConfColl> records;
    ASSERT_EQ(loader->get_AppConfColl(&records), S_OK);
    ComPtr<IUnknown> enumerator;
    ASSERT_EQ(records->get__NewEnum(&enumerator), S_OK);
    // The loader and its collection go first while the enumerator stays, to show that an
    // enumerator handed to a client counts by itself.
    loader.Reset();
    records.Reset();
    EXPECT_EQ(CanUnloadNow(), S_FALSE) << "the enumerator still lives";
    enumerator.Reset();
    EXPECT_EQ(CanUnloadNow(), S_FALSE) << "the factory still lives";
    // The lock is taken while the factory lives and left in place when the scope releases the
    // factory, so the next check sees the lock alone.
    factory->LockServer(TRUE);
  }
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "locked";
  // The lock belongs to the server and not to one factory: a new factory, for the other class, can
  // take it off again. That factory must be released as well before the answer is S_OK.
  ComPtr<IClassFactory> factory = Factory(CLSID_AppConfig);
  factory->LockServer(FALSE);
  factory.Reset();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(Server, RefusesUnknownClassesAndAggregation) {
  ComPtr<IClassFactory> factory;
  // An interface id is a valid GUID but names no class here, so the server has to answer that the
  // class is not available.
  EXPECT_EQ(get_class_object_(IID_IApplication, IID_IClassFactory, &factory),
            CLASS_E_CLASSNOTAVAILABLE);
  ComPtr<IUnknown> object;
  const auto outer = Factory(CLSID_AppConfig);
  // IID_IUnknown is the one interface COM permits when aggregating, so the refusal can only come
  // from the outer object. A factory serves as outer because any IUnknown will do.
  EXPECT_EQ(Factory(CLSID_Application)->CreateInstance(outer.Get(), IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
}

TEST_F(Server, InitLoaderGivesTheSameStartUpHoweverItIsCalled) {
  // Early-bound through the vtable, with the header the type library generates.
  host::sim::Host early_host(SampleState(), files());
  const auto loader = Create<IApplication>(CLSID_Application);
  auto document = host::sim::AutomationDocument(early_host.Document());
  IDispatch* document_pointer = document.Get();
  Bstr message("left over");
  short result = -1;
  // ShowForm is a null pointer here. The runs below, with "False", with the argument absent and
  // with it marked missing, must all lead to the same actions.
  ASSERT_EQ(loader->InitLoader(&document_pointer, message.Put(), nullptr, &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(com::ToUtf8(message.Get()), "");
  Bstr root;
  loader->get_ZETRootPath(root.Put());
  EXPECT_EQ(com::ToUtf8(root.Get()), Utf8(this->root));
  // Checked for being non-empty below, since two empty lists would compare equal and prove
  // nothing.
  const auto expected = Acts(early_host);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.front(), R"(SetVariable["ACADLSPASDOC",1])");

  // Late-bound as script clients call: every argument a VT_BYREF|VT_VARIANT, ShowForm a text.
  {
    host::sim::Host host(SampleState(), files());
    const auto object = Create<IDispatch>(CLSID_Application);
    auto document_variable = Variant::Object(host::sim::AutomationDocument(host.Document()).Get());
    auto message_variable = Variant::Text("left over");
    // The text "False" has to be converted to a truth value; script clients may well pass a
    // string.
    auto show_variable = Variant::Text("False");
    Variant outcome;
    ASSERT_EQ(Invoke(object.Get(),
                     {Reference(document_variable.get()), Reference(message_variable.get()),
                      Reference(show_variable.get())},
                     outcome),
              S_OK);
    // The method's short return value must arrive as a 16-bit integer, not widened to the 32-bit
    // one.
    EXPECT_EQ(outcome.type(), VT_I2);
    EXPECT_EQ(outcome.AsLong(), 0);
    EXPECT_EQ(message_variable.type(), VT_BSTR);
    EXPECT_EQ(message_variable.AsText(), "");
    EXPECT_EQ(Acts(host), expected);
  }
  // Late-bound by value, ShowForm left out; a ReturnMsg by value is not written to.
  {
    host::sim::Host host(SampleState(), files());
    const auto object = Create<IDispatch>(CLSID_Application);
    auto document_value = Variant::Object(host::sim::AutomationDocument(host.Document()).Get());
    auto message_value = Variant::Text("left over");
    Variant outcome;
    // Dereferencing copies the VARIANT structures, so the server gets plain values and has no
    // variable to write a message to. Ownership stays with the two Variant objects.
    ASSERT_EQ(Invoke(object.Get(), {*document_value.get(), *message_value.get()}, outcome), S_OK);
    EXPECT_EQ(outcome.AsLong(), 0);
    EXPECT_EQ(message_value.AsText(), "left over");
    EXPECT_EQ(Acts(host), expected);
  }
  // ReturnMsg as a BSTR by reference, ShowForm marked missing as VB marks it.
  {
    host::sim::Host host(SampleState(), files());
    const auto object = Create<IDispatch>(CLSID_Application);
    auto document_value = Variant::Object(host::sim::AutomationDocument(host.Document()).Get());
    Bstr text("left over");
    VARIANT message_reference;
    V_VT(&message_reference) = VT_BYREF | VT_BSTR;
    // The reference points at the BSTR held by text. The next line stores a detached string there,
    // so text owns it and whatever the server puts in its place.
    V_BSTRREF(&message_reference) = text.Put();
    *V_BSTRREF(&message_reference) = Bstr("left over").Detach();
    VARIANT missing;
    // An error variant holding DISP_E_PARAMNOTFOUND is the Automation convention for an optional
    // argument that was not given.
    V_VT(&missing) = VT_ERROR;
    V_ERROR(&missing) = DISP_E_PARAMNOTFOUND;
    Variant outcome;
    ASSERT_EQ(Invoke(object.Get(), {*document_value.get(), message_reference, missing}, outcome),
              S_OK);
    EXPECT_EQ(com::ToUtf8(text.Get()), "");
    EXPECT_EQ(Acts(host), expected);
  }
}

TEST_F(Server, ShowFormTakesAnyTruthValueAndRefusesTheRest) {
  host::sim::Host host(SampleState(), files());
  const auto object = Create<IDispatch>(CLSID_Application);
  auto document = Variant::Object(host::sim::AutomationDocument(host.Document()).Get());
  auto message = Variant::Text("");
  // ShowForm 5 is true: the dialog is shown (and closes at once without a window), then loaded.
  Variant outcome;
  // The temporary Variant::Long(5) lives until the end of the full expression, hence through the
  // whole call.
  ASSERT_EQ(Invoke(object.Get(),
                   {*document.get(), Reference(message.get()), *Variant::Long(5).get()}, outcome),
            S_OK);
  EXPECT_EQ(outcome.AsLong(), 0);

  // 99 is no index the calls can produce, so a server that left it unset would be noticed.
  UINT bad_argument = 99;
  // An object that is the document itself: valid as the first argument, but no truth value as the
  // third.
  const auto not_a_truth = Variant::Object(document.AsObject().Get());
  EXPECT_EQ(Invoke(object.Get(), {*document.get(), Reference(message.get()), *not_a_truth.get()},
                   outcome, &bad_argument),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bad_argument, 0u) << "ShowForm is the last argument, rgvarg[0]";
  EXPECT_EQ(
      Invoke(object.Get(),
             {*Variant::Long(7).get(), Reference(message.get()), *Variant::Boolean(false).get()},
             outcome, &bad_argument),
      DISP_E_TYPEMISMATCH);
  // The number 7 stands where the document belongs, the first of three arguments and therefore
  // rgvarg[2].
  EXPECT_EQ(bad_argument, 2u);
  // Document alone is too few: ReturnMsg may not be left out, whereas ShowForm may.
  EXPECT_EQ(Invoke(object.Get(), {*document.get()}, outcome), DISP_E_PARAMNOTOPTIONAL);
}

TEST_F(Server, NoDocumentAndAFailingHostMemberComeBackAsResultAndMessage) {
  const auto object = Create<IDispatch>(CLSID_Application);
  Variant nothing = Variant::Object(nullptr);
  auto message = Variant::Text("left over");
  Variant outcome;
  // The call itself succeeds. InitLoader reports its failures through the return value 1025 and
  // the message, not through the HRESULT, so callers have to look at the result.
  ASSERT_EQ(Invoke(object.Get(), {Reference(nothing.get()), Reference(message.get())}, outcome),
            S_OK);
  EXPECT_EQ(outcome.AsLong(), 1025);
  EXPECT_EQ(message.AsText(), "ZET_Loader.InitLoader: No AcadDocument defined");

  auto state = SampleState();
  // The simulated host fails this one member, and the test expects its text unchanged as the
  // message of InitLoader.
  state.fail = {"Preferences.Profiles.GetAllProfileNames"};
  host::sim::Host host(state, files());
  const auto loader = Create<IApplication>(CLSID_Application);
  auto document = host::sim::AutomationDocument(host.Document());
  IDispatch* document_pointer = document.Get();
  Bstr text;
  short result = -1;
  ASSERT_EQ(loader->InitLoader(&document_pointer, text.Put(), nullptr, &result), S_OK);
  EXPECT_EQ(result, 1025);
  EXPECT_EQ(com::ToUtf8(text.Get()),
            "Simulated failure of Preferences.Profiles.GetAllProfileNames");
  // After the run the loader must hold neither its collection nor the host's application, also
  // when the run failed. The getters still return S_OK and hand out null.
  ComPtr<IAppConfColl> records;
  ASSERT_EQ(loader->get_AppConfColl(&records), S_OK);
  EXPECT_EQ(records.Get(), nullptr) << "released at the end of InitLoader";
  ComPtr<IDispatch> host_application;
  loader->get_AcadApp(&host_application);
  EXPECT_EQ(host_application.Get(), nullptr);
}

TEST_F(Server, TheCollectionCountsFromOneWalksAndTakesOnlyItsOwnKind) {
  const auto loader = Create<IApplication>(CLSID_Application);
  ComPtr<IAppConfColl> records;
  ASSERT_EQ(loader->get_AppConfColl(&records), S_OK);
  ASSERT_NE(records.Get(), nullptr);
  for (const char* name : {"Archiv", "Bemassung"}) {
    const auto record = Create<IAppConfig>(CLSID_AppConfig);
    record->put_AppName(Bstr(name).Get());
    ASSERT_EQ(records->Add(record.Get()), S_OK);
  }
  long count = 0;
  records->get_Count(&count);
  EXPECT_EQ(count, 2);
  ComPtr<IAppConfig> second;
  // Counting starts at 1, so with two records item 2 is the last one, and both 0 and 3 lie just
  // outside the range.
  ASSERT_EQ(records->Item(2, &second), S_OK);
  Bstr name;
  second->get_AppName(name.Put());
  EXPECT_EQ(com::ToUtf8(name.Get()), "Bemassung");
  EXPECT_EQ(records->Item(0, &second), DISP_E_BADINDEX);
  EXPECT_EQ(records->Item(3, &second), DISP_E_BADINDEX);

  ComPtr<IUnknown> unknown;
  ASSERT_EQ(records->get__NewEnum(&unknown), S_OK);
  ComPtr<IEnumVARIANT> enumerator;
  // _NewEnum is declared to return IUnknown, so the enumerator interface has to be queried for.
  ASSERT_EQ(unknown.As(&enumerator), S_OK);
  std::vector<std::string> walked;
  for (;;) {
    // A fresh variant for every step, because Next overwrites what it is given without releasing
    // it.
    Variant item;
    ULONG fetched = 0;
    // At the end Next returns S_FALSE, a success code, so the loop compares with S_OK; SUCCEEDED
    // would never end it.
    if (enumerator->Next(1, item.get(), &fetched) != S_OK) break;
    ComPtr<IAppConfig> record;
    ASSERT_EQ(item.AsObject().As(&record), S_OK);
    record->get_AppName(name.Put());
    walked.push_back(com::ToUtf8(name.Get()));
  }
  EXPECT_THAT(walked, ElementsAre("Archiv", "Bemassung"));

  // Another loader's collection is one of ours; a record or a host object is not.
  const auto other = Create<IApplication>(CLSID_Application);
  // The collection is shared and not copied: the other loader reports the same two records.
  EXPECT_EQ(other->putref_AppConfColl(records.Get()), S_OK);
  ComPtr<IAppConfColl> shared;
  other->get_AppConfColl(&shared);
  shared->get_Count(&count);
  EXPECT_EQ(count, 2);
  const auto record = Create<IAppConfig>(CLSID_AppConfig);
  // The cast passes a record where the signature wants a collection, as a client with the wrong
  // pointer might. The server must tell its own collections apart from other objects and refuse.
  EXPECT_EQ(other->putref_AppConfColl(reinterpret_cast<IAppConfColl*>(record.Get())), E_INVALIDARG);
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(::GetErrorInfo(0, &error), S_OK);
  Bstr description;
  error->GetDescription(description.Put());
  EXPECT_THAT(com::ToUtf8(description.Get()), HasSubstr("AppConfColl"));
  EXPECT_EQ(records->Add(nullptr), E_INVALIDARG);

  // Late-bound, a foreign object is refused with the same text.
  host::sim::Host host(SampleState(), files());
  auto foreign = Variant::Object(host::sim::AutomationDocument(host.Document()).Get());
  wchar_t member[] = L"AppConfColl";
  LPOLESTR names[] = {member};
  DISPID id = 0;
  ASSERT_EQ(other->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  DISPID put = DISPID_PROPERTYPUT;
  VARIANT argument = Reference(foreign.get());
  DISPPARAMS params = {&argument, &put, 1, 1};
  com::ExcepInfo exception;
  // Early-bound the refusal is E_INVALIDARG with its text in the thread's error info; late-bound
  // it is DISP_E_EXCEPTION with the text in the EXCEPINFO.
  EXPECT_EQ(other->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUTREF, &params,
                          nullptr, exception.get(), nullptr),
            DISP_E_EXCEPTION);
  EXPECT_THAT(exception.Description(), HasSubstr("AppConfColl can only be set"));

  EXPECT_EQ(other->putref_AppConfColl(nullptr), S_OK);
  other->get_AppConfColl(&shared);
  EXPECT_EQ(shared.Get(), nullptr);
}

TEST_F(Server, AHostThatCallsBackDuringInitLoaderCannotPullWhatItUsesAway) {
  // The host's code runs the loader's members from inside SendCommand, as a host script can.
  host::sim::Host host(SampleState(), files());
  const auto loader = Create<IApplication>(CLSID_Application);
  const auto other = Create<IApplication>(CLSID_Application);
  auto document = host::sim::AutomationDocument(host.Document());
  IDispatch* document_pointer = document.Get();
  std::vector<std::string> heard;
  short fresh_result = -1;
  // Set at the first SendCommand and not reset, so the body below runs once. Without it the
  // start-up of the fresh object, which works on the same host, would enter the callback again and
  // start yet another.
  bool inside = false;
  host.OnCall([&](const host::sim::Call& call) {
    if (call.member != "ActiveDocument.SendCommand" || inside) return;
    inside = true;
    Bstr message;
    short result = -1;
    // A nested start-up on the same object is answered through result and message like any other
    // failure, so the HRESULT is S_OK.
    EXPECT_EQ(loader->InitLoader(&document_pointer, message.Put(), nullptr, &result), S_OK);
    heard.push_back("InitLoader " + std::to_string(result) + " " + com::ToUtf8(message.Get()));
    heard.push_back("Nothing: " + Refusal(loader->putref_AppConfColl(nullptr)));
    ComPtr<IAppConfColl> others;
    other->get_AppConfColl(&others);
    // A real collection is refused just as null is: the lock is on changing the property, not on
    // the value.
    heard.push_back("another's: " + Refusal(loader->putref_AppConfColl(others.Get())));
    heard.push_back("AcadApp: " + Refusal(loader->putref_AcadApp(nullptr)));
    ComPtr<IAppConfColl> records;
    loader->get_AppConfColl(&records);
    // Reading the collection stays possible during the run; removing an entry or changing a record
    // does not.
    heard.push_back("Remove: " + Refusal(records->Remove(1)));
    ComPtr<IAppConfig> first;
    // A failed ASSERT here leaves only the lambda. The test would go on and then fail on the
    // shorter list in heard.
    ASSERT_EQ(records->Item(1, &first), S_OK);
    heard.push_back("LispLoad: " + Refusal(first->put_LispLoad(Bstr("x.lsp").Get())));
    // Late-bound as a script sets it: Set loader.AppConfColl = Nothing.
    auto nothing = Variant::Object(nullptr);
    std::string description;
    EXPECT_EQ(Call(loader.Get(), L"AppConfColl", DISPATCH_PROPERTYPUTREF, {*nothing.get()}, nullptr,
                   &description),
              DISP_E_EXCEPTION);
    heard.push_back("late-bound: " + description);
    // Another object that shares the collection cannot run on it meanwhile.
    EXPECT_EQ(other->putref_AppConfColl(records.Get()), S_OK);
    EXPECT_EQ(other->InitLoader(&document_pointer, message.Put(), nullptr, &result), S_OK);
    heard.push_back("other " + std::to_string(result) + " " + com::ToUtf8(message.Get()));
    // A new object runs a start-up of its own.
    const auto fresh = Create<IApplication>(CLSID_Application);
    // Its own collection is not in use, so this start-up completes inside the outer one. Its
    // result is kept outside the lambda and checked after the outer call has returned.
    EXPECT_EQ(fresh->InitLoader(&document_pointer, message.Put(), nullptr, &fresh_result), S_OK);
  });
  Bstr message;
  short result = -1;
  ASSERT_EQ(loader->InitLoader(&document_pointer, message.Put(), nullptr, &result), S_OK);
  EXPECT_EQ(result, 0) << com::ToUtf8(message.Get());
  EXPECT_EQ(fresh_result, 0);
  // The order is that of the calls in the callback. 8000000E is E_ILLEGAL_METHOD_CALL, a call made
  // at the wrong time, as opposed to E_INVALIDARG for a wrong object.
  EXPECT_THAT(
      heard,
      ElementsAre("InitLoader 1025 ZET_Loader.InitLoader: InitLoader is already running on this "
                  "object",
                  "Nothing: 8000000E AppConfColl cannot be changed while InitLoader runs",
                  "another's: 8000000E AppConfColl cannot be changed while InitLoader runs",
                  "AcadApp: 8000000E AcadApp cannot be changed while InitLoader runs",
                  "Remove: 8000000E AppConfColl cannot be changed while InitLoader works on it",
                  "LispLoad: 8000000E An AppConfig record cannot be changed while InitLoader "
                  "works on it",
                  "late-bound: AppConfColl cannot be changed while InitLoader runs",
                  "other 1025 ZET_Loader.InitLoader: its AppConfColl is in use by another "
                  "running InitLoader"));
  // Afterwards the objects are free again: the record takes a change, the loader its collection.
  ComPtr<IAppConfColl> records;
  // Fetched from the second loader, which was given the collection during the run and still holds
  // it.
  other->get_AppConfColl(&records);
  ComPtr<IAppConfig> first;
  ASSERT_EQ(records->Item(1, &first), S_OK);
  EXPECT_EQ(first->put_LispLoad(Bstr("x.lsp").Get()), S_OK);
  EXPECT_EQ(loader->putref_AppConfColl(records.Get()), S_OK);
}

TEST_F(Server, AByReferenceArgumentThatLeadsBackToItselfIsRefusedAsATypeMismatch) {
  host::sim::Host host(SampleState(), files());
  const auto loader = Create<IDispatch>(CLSID_Application);
  auto document = Variant::Object(host::sim::AutomationDocument(host.Document()).Get());
  auto message = Variant::Text("");
  // Two by-reference variants that point at each other.
  VARIANT first;
  // Only the address of first is taken here, so it may still be uninitialised. Once the next line
  // has filled it, following the references goes from first to second to first without end.
  VARIANT second = Reference(&first);
  first = Reference(&second);
  WithinAMinute("Invoke with a self-referencing argument", [&] {
    Variant outcome;
    UINT bad_argument = 99;
    // The loop is tried in each place where the server resolves a reference: both arguments of the
    // method, a property value, and the argument of Add.
    EXPECT_EQ(Call(loader.Get(), L"InitLoader", DISPATCH_METHOD, {first, Reference(message.get())},
                   &outcome, nullptr, &bad_argument),
              DISP_E_TYPEMISMATCH);
    // Of two arguments the first is rgvarg[1]; the index has to name the argument that is at
    // fault.
    EXPECT_EQ(bad_argument, 1u) << "ACADDoc, rgvarg[1]";
    EXPECT_EQ(Call(loader.Get(), L"InitLoader", DISPATCH_METHOD, {*document.get(), second},
                   &outcome, nullptr, &bad_argument),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad_argument, 0u) << "ReturnMsg, rgvarg[0]";
    EXPECT_TRUE(host.transcript().empty()) << "refused before the start-up began";
    EXPECT_EQ(Call(loader.Get(), L"ZETRootPath", DISPATCH_PROPERTYPUT, {first}),
              DISP_E_TYPEMISMATCH);
    ComPtr<IApplication> early;
    ASSERT_EQ(loader.As(&early), S_OK);
    ComPtr<IAppConfColl> records;
    early->get_AppConfColl(&records);
    EXPECT_EQ(Call(records.Get(), L"Add", DISPATCH_METHOD, {first}), DISP_E_TYPEMISMATCH);
  });
  // A chain of a few references, as script engines pass a variable on, is followed.
  VARIANT chain[3] = {Reference(document.get()), {}, {}};
  chain[1] = Reference(&chain[0]);
  chain[2] = Reference(&chain[1]);
  Variant outcome;
  EXPECT_EQ(Call(loader.Get(), L"InitLoader", DISPATCH_METHOD, {chain[2], Reference(message.get())},
                 &outcome),
            S_OK);
  EXPECT_EQ(outcome.AsLong(), 0) << message.AsText();
}

TEST_F(Server, ScriptClientsGetTheEnumeratorAndTheServersOwnTextForEveryRefusal) {
  const auto loader = Create<IApplication>(CLSID_Application);
  ComPtr<IAppConfColl> records;
  ASSERT_EQ(loader->get_AppConfColl(&records), S_OK);
  const auto record = Create<IAppConfig>(CLSID_AppConfig);
  record->put_AppName(Bstr("Archiv").Get());
  ASSERT_EQ(records->Add(record.Get()), S_OK);

  // _NewEnum asked for as a method (as JScript asks), as a property, or as either.
  for (const WORD flags : {WORD{DISPATCH_METHOD}, WORD{DISPATCH_PROPERTYGET},
                           WORD{DISPATCH_METHOD | DISPATCH_PROPERTYGET}}) {
    Variant enumerator;
    // The null name makes Call use DISPID_NEWENUM. Script engines differ in the flags they send
    // with it, so each combination has to yield an enumerator.
    ASSERT_EQ(Call(records.Get(), nullptr, flags, {}, &enumerator), S_OK) << flags;
    ComPtr<IEnumVARIANT> items;
    ASSERT_EQ(enumerator.type(), VT_UNKNOWN);
    // The reference that QueryInterface adds belongs to items, while the one in the variant stays
    // with enumerator.
    ASSERT_EQ(V_UNKNOWN(enumerator.get())->QueryInterface(IID_PPV_ARGS(&items)), S_OK);
    Variant item;
    ULONG fetched = 0;
    EXPECT_EQ(items->Next(1, item.get(), &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
  }

  // A foreign object, a number and Nothing are no records; a record is no collection.
  host::sim::Host host(SampleState(), files());
  const auto foreign = Variant::Object(host::sim::AutomationDocument(host.Document()).Get());
  const auto as_record = Variant::Object(record.Get());
  // The argument is a shallow copy that owns nothing, so foreign and as_record are kept as locals
  // that outlive the loop.
  struct Refused {
    IDispatch* object;
    const wchar_t* member;
    WORD flags;
    VARIANT argument;
    const char* text;
  };
  for (const auto& refused :
       {Refused{records.Get(), L"Add", DISPATCH_METHOD, *foreign.get(),
                "AppConfColl holds only ZETLoader.AppConfig records"},
        Refused{records.Get(), L"Add", DISPATCH_METHOD, *Variant::Long(5).get(),
                "AppConfColl holds only ZETLoader.AppConfig records"},
        Refused{records.Get(), L"Add", DISPATCH_METHOD, *Variant::Object(nullptr).get(),
                "AppConfColl holds only ZETLoader.AppConfig records"},
        Refused{loader.Get(), L"AppConfColl", DISPATCH_PROPERTYPUT, *as_record.get(),
                "AppConfColl can only be set to a collection of ZETLoader.Application (or "
                "Nothing)"},
        Refused{loader.Get(), L"AppConfColl", DISPATCH_PROPERTYPUTREF, *foreign.get(),
                "AppConfColl can only be set to a collection of ZETLoader.Application (or "
                "Nothing)"}}) {
    std::string description;
    // Each refusal must arrive as an exception with the server's own sentence, not as a bare type
    // mismatch, since the description is what a script can show its user.
    EXPECT_EQ(Call(refused.object, refused.member, refused.flags, {refused.argument}, nullptr,
                   &description),
              DISP_E_EXCEPTION)
        << com::Narrow(refused.member);
    EXPECT_EQ(description, refused.text) << com::Narrow(refused.member);
  }
  long count = 0;
  records->get_Count(&count);
  // The three refused calls of Add left the collection as it was, with its single record.
  EXPECT_EQ(count, 1);

  // An early-bound failure whose text nobody read leaves no text for the calls after it.
  ComPtr<IAppConfig> missing;
  // Item leaves an error text on the thread, and get_Count then fails without one of its own. It
  // has to clear the old text, or a client would read the message about the index as the reason
  // for E_POINTER.
  EXPECT_EQ(records->Item(7, &missing), DISP_E_BADINDEX);
  EXPECT_EQ(records->get_Count(nullptr), E_POINTER);
  ComPtr<IErrorInfo> stale;
  EXPECT_EQ(::GetErrorInfo(0, &stale), S_FALSE);
  // Leaves a text again, this time to show that a successful late-bound call clears it too.
  EXPECT_EQ(records->Item(7, &missing), DISP_E_BADINDEX);
  Variant root;
  EXPECT_EQ(Call(loader.Get(), L"ZETRootPath", DISPATCH_PROPERTYGET, {}, &root), S_OK);
  EXPECT_EQ(::GetErrorInfo(0, &stale), S_FALSE);
}

}  // namespace
}  // namespace zet::testing
