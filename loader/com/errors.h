#pragma once

// The server's own refusals. Every entry point of the DLL runs its body through com::Guarded,
// which turns a refusal, like any other exception, into the HRESULT and the thread's error
// info, so no exception leaves the DLL.

#include "com/error.h"

namespace zet::com::server {

// A refusal of the server's own, with its text, for Guarded to report.
[[noreturn]] inline void Refuse(HRESULT hr, const char* message) { throw Error(hr, message); }

// What a change refused while InitLoader works on the object comes back as
// (E_ILLEGAL_METHOD_CALL: a method called at an unexpected time).
inline constexpr HRESULT kRefusedDuringInitLoader = static_cast<HRESULT>(0x8000000EL);

}  // namespace zet::com::server
