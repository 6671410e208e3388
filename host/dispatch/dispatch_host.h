#pragma once

// The host's real object model behind the host port: every member is called by name through
// late-bound IDispatch (GetIDsOfNames once per object and member name, then Invoke). A failing
// member, whatever its HRESULT, throws host::Error with the host's description. Windows only.

#include <oaidl.h>

#include <memory>

#include "com/com_ptr.h"
#include "ports/host.h"

namespace zet::host::dispatch {

// `document` is the drawing document given to InitLoader; it must not be null.
std::shared_ptr<host::Document> MakeDocument(IDispatch* document);
// `application` is the host application object; it must not be null.
std::shared_ptr<host::Application> MakeApplication(IDispatch* application);

// The automation object behind `application` when it is one of these adapters, else null.
com::ComPtr<IDispatch> DispatchOf(host::Application* application);

}  // namespace zet::host::dispatch
