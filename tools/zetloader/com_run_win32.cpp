/*
 * Calls InitLoader on the registered COM object as a late-bound client does, and hands back its
 * result and message. The apartment is entered first, then the object is created, an observer is
 * attached if program starts are wanted, and the method is invoked with a message box hook in
 * place. Boxes reach their sink from that hook while the call is still running. A failed HRESULT
 * from a required step becomes a thrown Error.
 */
#include <utility>

#include "com/bstr.h"
#include "com/com_object.h"
#include "com/com_ptr.h"
#include "com/error.h"
#include "com/excep_info.h"
#include "com/variant.h"
#include "host/sim/automation.h"
#include "loader/com/program_starts.h"
#include "support/error.h"
#include "tools/zetloader/com_run.h"

namespace zet::tools {
namespace {

using com::ComPtr;
using com::Variant;

class Apartment {
 public:
  Apartment() {
    // A constructor that throws never runs the destructor, so CoUninitialize follows only a
    // successful CoInitializeEx. S_FALSE, for a thread that is already initialised, counts as
    // success and needs the matching call too.
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) throw Error("CoInitializeEx: " + com::HresultText(hr));
  }
  ~Apartment() { ::CoUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

// Watches the thread for message boxes while it lives: each one is reported and closed.
class MessageBoxWatch {
 public:
  // Keeps the sink's address, not a copy, so the sink must outlive the watch. The earlier sink is
  // saved so that watches can nest on one thread.
  explicit MessageBoxWatch(const MessageBoxSink& sink) : previous_(active_) {
    active_ = &sink;
    hook_ = ::SetWindowsHookExW(WH_CBT, &MessageBoxWatch::Hook, nullptr, ::GetCurrentThreadId());
  }
  ~MessageBoxWatch() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
    active_ = previous_;
  }
  MessageBoxWatch(const MessageBoxWatch&) = delete;
  MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;

 private:
  static std::string Text(HWND window) {
    // The reported length leaves out the terminating null, hence the extra character; the resize
    // then cuts to what was copied. For "Done" the length is 4, the buffer 5 and the final size 4.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return com::Narrow(text);
  }

  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    // A hook procedure gets no user data, so the sink has to come from the thread's active_.
    if (code == HCBT_ACTIVATE && active_ != nullptr && *active_) {
      const auto window = reinterpret_cast<HWND>(wparam);
      wchar_t class_name[16] = {};
      ::GetClassNameW(window, class_name, 16);
      // The message text is the box's static control 0xFFFF.
      const HWND text = ::GetDlgItem(window, 0xFFFF);
      // #32770 is the system's dialog class, which other dialogs share, so the text control must
      // exist as well. OK is posted, not sent, so the box handles it only after the hook has
      // returned.
      if (::lstrcmpW(class_name, L"#32770") == 0 && text != nullptr) {
        (*active_)(Text(text), Text(window));
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
      }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static thread_local const MessageBoxSink* active_;
  const MessageBoxSink* previous_;
  HHOOK hook_ = nullptr;
};

thread_local const MessageBoxSink* MessageBoxWatch::active_ = nullptr;

// Hears of the programs the DLL starts, through the loader object's private interface.
class StartObserver final
    : public com::ComObject<StartObserver, com::server::IProgramStartObserver> {
 public:
  explicit StartObserver(ProgramStartSink sink) : sink_(std::move(sink)) {}

  HRESULT STDMETHODCALLTYPE ProgramStarted(BSTR program, BSTR command_line, long window_style,
                                           BSTR error) override {
    // A C++ exception must not cross the COM boundary, so a sink that throws is reported to the
    // caller as E_FAIL.
    try {
      sink_({com::ToUtf8(program), com::ToUtf8(command_line), static_cast<int>(window_style),
             com::ToUtf8(error)});
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  ProgramStartSink sink_;
};

// Installs `sink` as the observer of the DLL's program starts; a DLL without the interface
// starts programs unseen.
void ObserveStarts(IDispatch* loader, const ProgramStartSink& sink) {
  ComPtr<com::server::IProgramStartSource> source;
  if (FAILED(loader->QueryInterface(IID_PPV_ARGS(&source)))) return;
  // The observer holds its own copy of the sink, since reference counts and not this function
  // decide how long it lives.
  const auto observer = com::Adopt<com::server::IProgramStartObserver>(new StartObserver(sink));
  source->ObserveProgramStarts(observer.Get());
}

}  // namespace

std::int16_t InitLoaderThroughCom(std::shared_ptr<host::Document> document, std::string& message,
                                  bool show_form, const MessageBoxSink& on_message_box,
                                  const ProgramStartSink& on_program_start) {
  // Declared first so that it is destroyed last: the COM pointers below must be released before
  // CoUninitialize.
  Apartment apartment;
  CLSID clsid = {};
  HRESULT hr = ::CLSIDFromProgID(L"ZETLoader.Application", &clsid);
  if (FAILED(hr)) {
    throw Error("ZETLoader.Application is not registered (regsvr32 ZET_Loader.dll): " +
                com::HresultText(hr));
  }
  ComPtr<IDispatch> loader;
  hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&loader));
  if (FAILED(hr)) throw Error("ZETLoader.Application cannot be created: " + com::HresultText(hr));
  // Attached before the call, or the programs InitLoader starts would go unreported.
  if (on_program_start) ObserveStarts(loader.Get(), on_program_start);

  // GetIDsOfNames takes pointers to non-const text, so the name is a local array and not a
  // literal.
  wchar_t name[] = L"InitLoader";
  LPOLESTR names[] = {name};
  DISPID id = DISPID_UNKNOWN;
  hr = loader->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) throw Error("ZETLoader.Application has no InitLoader: " + com::HresultText(hr));

  const auto host_document = host::sim::AutomationDocument(std::move(document));
  com::Bstr return_message("");
  // Automation takes the arguments last to first: ShowForm, ReturnMsg (by reference), ACADDoc.
  VARIANT args[3];
  // These variants only borrow: return_message and host_document own the string and the object, so
  // args is not cleared afterwards.
  for (auto& arg : args) ::VariantInit(&arg);
  V_VT(&args[0]) = VT_BOOL;
  V_BOOL(&args[0]) = show_form ? VARIANT_TRUE : VARIANT_FALSE;
  V_VT(&args[1]) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&args[1]) = return_message.Put();
  *V_BSTRREF(&args[1]) = com::Bstr("").Detach();
  V_VT(&args[2]) = VT_DISPATCH;
  V_DISPATCH(&args[2]) = host_document.Get();
  DISPPARAMS params = {args, nullptr, 3, 0};
  Variant result;
  com::ExcepInfo exception;
  {
    // The inner scope removes the hook as soon as Invoke returns, before the result is looked at.
    MessageBoxWatch watch(on_message_box);
    hr = loader->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(),
                        exception.get(), nullptr);
  }
  // The description the object supplied tells more than the HRESULT, whose text is used only when
  // there is none.
  if (FAILED(hr)) {
    const auto description = exception.Description();
    throw Error("InitLoader failed: " + (description.empty() ? com::HresultText(hr) : description));
  }
  message = com::ToUtf8(return_message.Get());
  return static_cast<std::int16_t>(result.AsLong());
}

}  // namespace zet::tools
