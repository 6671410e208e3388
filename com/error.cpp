/*
 * Carries failures across the COM boundary in both directions: Check turns a failed HRESULT into
 * an Error, and ToHresult turns the exception being handled back into an HRESULT. CurrentFailure
 * picks the code and the description, and SetErrorText leaves the description in the thread's
 * error object for the caller to fetch.
 */
#include "com/error.h"

#include <oleauto.h>

#include <cstdio>
#include <new>
#include <utility>

#include "com/com_ptr.h"
#include "win32/system_error.h"
#include "win32/text.h"

namespace zet::com {

std::string HresultText(HRESULT hr) {
  const auto text = win32::SystemText(static_cast<DWORD>(hr));
  if (!text.empty()) return win32::Narrow(text);
  char fallback[40];
  std::snprintf(fallback, sizeof fallback, "Automation error 0x%08lX",
                static_cast<unsigned long>(hr));
  return fallback;
}

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw Error(hr, std::string(what) + ": " + HresultText(hr));
}

namespace {

// The text of `error`, or `fallback` when it does not convert.
std::wstring Described(const std::exception& error, std::wstring fallback) noexcept {
  try {
    return win32::Widen(error.what());
  } catch (...) {
    return fallback;
  }
}

void SetErrorText(REFIID iid, const wchar_t* source, const std::wstring& description) noexcept {
  ComPtr<ICreateErrorInfo> create;
  // Losing the text is accepted here; ToHresult still returns the failure's code.
  if (FAILED(::CreateErrorInfo(&create))) return;
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(source));
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create.As(&info))) ::SetErrorInfo(0, info.Get());
}

}  // namespace

Failure CurrentFailure() noexcept {
  // Stays as it is for a thrown object that is no std::exception.
  Failure failure{E_UNEXPECTED, L"Unexpected error in ZET_Loader"};
  try {
    // Rethrows the exception being handled to sort it by type, so this must run inside a catch
    // block; with none active, the program would terminate.
    throw;
  } catch (const Error& error) {
    failure.hr = error.hr();
    failure.description = Described(error, std::move(failure.description));
  } catch (const std::bad_alloc&) {
    failure = {E_OUTOFMEMORY, L"Out of memory"};
  } catch (const std::exception& error) {
    failure.hr = E_FAIL;
    failure.description = Described(error, std::move(failure.description));
  } catch (...) {
  }
  return failure;
}

HRESULT ToHresult(REFIID iid, const wchar_t* source) noexcept {
  const auto failure = CurrentFailure();
  SetErrorText(iid, source, failure.description);
  return failure.hr;
}

}  // namespace zet::com
