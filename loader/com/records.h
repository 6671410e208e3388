#pragma once

// How the server finds the core's record or collection behind one of its own objects that a
// client hands back (OwnObject).

#include <memory>

#include "catalogue/app_config.h"

namespace zet::com::server {

class RecordHolder {
 public:
  virtual const std::shared_ptr<catalogue::AppConfig>& Record() const = 0;

 protected:
  ~RecordHolder() = default;
};

class CollectionHolder {
 public:
  virtual const std::shared_ptr<catalogue::AppConfColl>& Records() const = 0;

 protected:
  ~CollectionHolder() = default;
};

}  // namespace zet::com::server
