#pragma once

// The simulated host as automation objects, reached by member name only (IDispatch without a
// type library, as script objects are): the drawing document, the application, Preferences with
// Files and Profiles, MenuGroups, ActiveDocument, vbe with VBProjects, and utility. Each call goes
// to the simulated host's port, so it is recorded and fails (the Fail list) exactly as when the
// core calls that port in-process; a failure reaches the caller as DISP_E_EXCEPTION with the
// host's description. Collections are walked by _NewEnum, or Count and Item (from 0). Windows
// only.

#include <oaidl.h>

#include <memory>

#include "com/com_ptr.h"
#include "ports/host.h"

namespace zet::host::sim {

com::ComPtr<IDispatch> AutomationDocument(std::shared_ptr<host::Document> document);

}  // namespace zet::host::sim
