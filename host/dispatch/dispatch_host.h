#pragma once

// The host's real object model behind the host port: every member is called by name through
// late-bound IDispatch (GetIDsOfNames, then Invoke). A failing member, whatever its HRESULT,
// throws host::Error with the host's description. Windows only.
//
// The host is asked once per object: an object reached by a get (ActiveDocument, MenuGroups,
// Preferences, ...) is held until this thread's message loop next hands out a message (only then
// can the user switch drawings) or until a call on it fails, and each name is looked up once per
// object, or once per type for objects whose type information names their type (the elements
// of a collection). dispatch_host.cpp states the rules in full.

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
