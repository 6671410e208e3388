/*
 * Reads and frees the strings of a failed Invoke's EXCEPINFO, and fills such a record when a
 * member on our side fails.
 */
#include "com/excep_info.h"

#include "com/bstr.h"

namespace zet::com {

std::string ExcepInfo::Description() {
  if (info_.pfnDeferredFillIn != nullptr) {
    info_.pfnDeferredFillIn(&info_);
    // The fill-in runs once: with the pointer cleared, a second Description reads the string
    // already there.
    info_.pfnDeferredFillIn = nullptr;
  }
  return ToUtf8(info_.bstrDescription);
}

void ExcepInfo::Free() {
  ::SysFreeString(info_.bstrSource);
  ::SysFreeString(info_.bstrDescription);
  ::SysFreeString(info_.bstrHelpFile);
}

void ExcepInfo::Clear() { info_ = EXCEPINFO{}; }

void FillExcepInfo(EXCEPINFO* info, HRESULT hr, const std::wstring& source,
                   const std::wstring& description) {
  if (info == nullptr) return;
  *info = EXCEPINFO{};
  info->scode = hr;
  info->bstrSource = ::SysAllocString(source.c_str());
  info->bstrDescription = ::SysAllocString(description.c_str());
}

}  // namespace zet::com
