#pragma once

// What the dialog tests share: a dialog on the in-memory platform, attached to records, their
// activation and the simulated host, and a look into the control-state store.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/activation.h"
#include "catalogue/app_config.h"
#include "catalogue/discovery.h"
#include "catalogue/start_up_facts.h"
#include "dialog/f_main.h"
#include "fakes/fake_platform.h"
#include "fakes/test_host.h"
#include "ports/host.h"

namespace zet::dialog::test {

// Cases of a table carry a label that names them in test names and in printed parameters.
struct Labelled {
  const char* label;
};
inline std::ostream& operator<<(std::ostream& out, const Labelled& labelled) {
  return out << labelled.label;
}
struct ByLabel {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.label;
  }
};

// The current major version's section of the control-state store (loader version 1.x).
inline constexpr const char* kStoreSection = "Software\\VB and VBA Program Settings\\ZETLOADER\\1";

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() { form.Attach(records, activation, Facts()); }

  static constexpr const char* kRoot = "C:\\Install";

  // A record in the folder C:\Install\<folder> (the application's name when none is given).
  std::shared_ptr<catalogue::AppConfig> AddRecord(const std::string& app_name,
                                                  const std::string& auto_load,
                                                  const std::string& folder = "") {
    auto record = std::make_shared<catalogue::AppConfig>();
    record->AppName = app_name;
    record->AppDescription = app_name + " description";
    record->AutoLoad = auto_load;
    record->AppDirName = std::string(kRoot) + "\\" + (folder.empty() ? app_name : folder);
    records.push_back(record);
    return record;
  }

  catalogue::AppConfColl& Records() { return records; }

  // The start-up's facts as it reads them from the host and the store now (storing nothing),
  // for an installation at `root`.
  catalogue::StartUpFacts Facts(const std::string& root = kRoot) {
    auto facts = catalogue::ReadStartUp(platform, host, catalogue::StoreDefaults::No);
    facts.root = root;
    return facts;
  }

  // Builds the check-box list as the set-up does.
  void BuildList() { form.BuildAppList(); }

  // The start-up's first two stages on `root`: discovery (appending to the records), then the
  // dialog's set-up.
  void DiscoverAndPrepare(const std::string& root) {
    for (auto& record : catalogue::DiscoverApplications(platform, root, "ZETLoad16.cfg")) {
      records.push_back(std::move(record));
    }
    form.Prepare(records, activation, Facts(root));
  }

  std::optional<std::string> Stored(const std::string& key) const {
    return platform.RegistryValue(kStoreSection, key);
  }
  void Store(const std::string& key, const std::string& value) {
    platform.SetRegistryValue(kStoreSection, key, value);
  }

  zet::testing::FakePlatform platform;
  zet::testing::TestHost host{platform};
  catalogue::AppConfColl records;
  catalogue::ActivationTable activation{platform, catalogue::StoreDefaults::Yes};
  F_Main form{platform};
};

}  // namespace zet::dialog::test
