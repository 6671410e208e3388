#pragma once

// How the server finds the core's record or collection behind one of its own objects that a
// client hands back (OwnObject), and which of them a running InitLoader works on.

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

// While it lives, `records` is the collection a running InitLoader works on: it is held, and
// the automation objects refuse to change it or any record in it, so that the call walks what
// it started with, whatever code the host runs meanwhile.
class RecordsInUse {
 public:
  explicit RecordsInUse(std::shared_ptr<catalogue::AppConfColl> records);
  ~RecordsInUse();
  RecordsInUse(const RecordsInUse&) = delete;
  RecordsInUse& operator=(const RecordsInUse&) = delete;

 private:
  std::shared_ptr<catalogue::AppConfColl> records_;
};

// Whether a running InitLoader works on `records`, or on a collection that holds `record`.
bool InUse(const catalogue::AppConfColl& records);
bool InUse(const catalogue::AppConfig& record);

}  // namespace zet::com::server
