#pragma once

// The enumerator a collection's _NewEnum hands out.

#include "win32/windows_api.h"
// After <windows.h>:
#include <oaidl.h>

#include <atomic>
#include <vector>

#include "com/com_ptr.h"
#include "com/variant.h"

namespace zet::com {

// An enumerator over a snapshot of `items`. While it lives it counts in `live_objects` when
// given (a server's unload test).
ComPtr<IEnumVARIANT> NewVariantEnumerator(std::vector<Variant> items,
                                          std::atomic<long>* live_objects = nullptr);

}  // namespace zet::com
