#pragma once

// The owner of an EXCEPINFO, which a failed IDispatch::Invoke fills.

#include "win32/windows_api.h"
// After <windows.h>:
#include <oaidl.h>

#include <string>

namespace zet::com {

// EXCEPINFO filled by an Invoke; frees its strings.
class ExcepInfo {
 public:
  ExcepInfo() { Clear(); }
  ~ExcepInfo() { Free(); }
  ExcepInfo(const ExcepInfo&) = delete;
  ExcepInfo& operator=(const ExcepInfo&) = delete;
  EXCEPINFO* get() { return &info_; }
  // The callee's description (after any deferred fill-in), empty when it gave none.
  std::string Description();

 private:
  void Free();
  void Clear();
  EXCEPINFO info_;
};

// Fills `info` (when given) for a member that failed with `description`, as DISP_E_EXCEPTION
// reports it.
void FillExcepInfo(EXCEPINFO* info, HRESULT hr, const std::wstring& source,
                   const std::wstring& description);

}  // namespace zet::com
