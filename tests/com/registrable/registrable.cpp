// A DLL that the registration tool registers: its entry points succeed and write nothing. The
// start-up cases that register a DLL list it.

#include <windows.h>

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return S_OK; }
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return S_OK; }
