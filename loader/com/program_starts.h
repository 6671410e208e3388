#pragma once

// A private interface of ZETLoader.Application beside its automation interface, for a client
// in the same process that reports what the loader does (the command-line program's
// `run --com`): every program the loader starts (the registration tool, the updater) is told
// to the observer right after the attempt, as the in-process loader's platform tells it. It is
// not in the type library: no host or script needs it.

#include <oaidl.h>

namespace zet::com::server {

MIDL_INTERFACE("AD326F99-E0F2-4C88-BB6A-22531ED51349")
IProgramStartObserver : public IUnknown {
  // `command_line` is empty when no command line can carry the words; `error` is empty when the
  // program was started.
  virtual HRESULT STDMETHODCALLTYPE ProgramStarted(BSTR program, BSTR command_line,
                                                   long window_style, BSTR error) = 0;
};

MIDL_INTERFACE("73A84D62-0D59-4E73-B834-A18488442BF5")
IProgramStartSource : public IUnknown {
  // Null: no observer.
  virtual HRESULT STDMETHODCALLTYPE ObserveProgramStarts(IProgramStartObserver * observer) = 0;
};

}  // namespace zet::com::server

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(zet::com::server::IProgramStartObserver, 0xad326f99, 0xe0f2, 0x4c88, 0xbb, 0x6a,
                0x22, 0x53, 0x1e, 0xd5, 0x13, 0x49)
__CRT_UUID_DECL(zet::com::server::IProgramStartSource, 0x73a84d62, 0x0d59, 0x4e73, 0xb8, 0x34, 0xa1,
                0x84, 0x88, 0x44, 0x2b, 0xf5)
#endif
