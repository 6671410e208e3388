/*
 * Turns the exception being handled into an HRESULT and leaves its text as the thread's error
 * info, where an automation caller can fetch it.
 */
#include "loader/com/errors.h"

#include <new>
#include <stdexcept>
#include <string>

#include "com/bstr.h"
#include "com/com_ptr.h"
#include "com/error.h"

namespace zet::com::server {
namespace {

void SetErrorText(REFIID iid, const wchar_t* source, const std::wstring& description) noexcept {
  ComPtr<ICreateErrorInfo> create;
  // On failure the thread's previous error info stays; the caller still gets its HRESULT.
  if (FAILED(::CreateErrorInfo(&create))) return;
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(source));
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create.As(&info))) ::SetErrorInfo(0, info.Get());
}

}  // namespace

HRESULT ReportCurrentException(REFIID iid, const wchar_t* source) noexcept {
  HRESULT hr = E_UNEXPECTED;
  std::wstring description = L"Unexpected error in ZET_Loader";
  try {
    // Needs an active handler: rethrowing with no current exception calls std::terminate.
    throw;
  } catch (const Error& error) {
    hr = error.hr();
    // Should Widen throw, the default description stands and hr is kept.
    try {
      description = Widen(error.what());
    } catch (...) {
    }
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base, which would give E_FAIL.
    hr = E_OUTOFMEMORY;
    description = L"Out of memory";
  } catch (const std::exception& error) {
    hr = E_FAIL;
    try {
      description = Widen(error.what());
    } catch (...) {
    }
  } catch (...) {
  }
  SetErrorText(iid, source, description);
  return hr;
}

void Refuse(HRESULT hr, const char* message) { throw Error(hr, message); }

}  // namespace zet::com::server
