#pragma once

// The automation objects of ZET_Loader.dll over the core: the loader (ZETLoader.Application),
// an application record (ZETLoader.AppConfig) and the loader's collection of records.

#include <memory>

#include "catalogue/app_config.h"
#include "com/com_ptr.h"
#include "loader/com/ZETLoader.h"

namespace zet::com::server {

// A new object for a class factory, its one reference handed to the caller.
ComPtr<IApplication> NewApplication();
ComPtr<IAppConfig> NewAppConfig();

// The automation view of a record or a collection of the core (shared, not copied).
ComPtr<IAppConfig> AppConfigOver(std::shared_ptr<catalogue::AppConfig> record);
ComPtr<IAppConfColl> AppConfCollOver(std::shared_ptr<catalogue::AppConfColl> records);

}  // namespace zet::com::server
