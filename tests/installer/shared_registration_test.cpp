// Unregistration on the registry layout of 64-bit Windows 7 and later, modelled in memory (Wine
// keeps the two views apart, so it cannot show this): HKLM\Software\Classes holds CLSID and
// Interface once per view and every other key of the table, the ProgIDs and the type library,
// once for both. Removing one registered copy must leave every value another copy needs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "win32/text.h"
#include "loader/com/registration.h"

namespace zet::testing {
namespace {

using com::server::Bitness;
using com::server::PlanUnregistration;
using com::server::RegisteredCopy;
using com::server::RegistrationTable;

std::wstring Folded(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

bool SharedOnWindows(const std::wstring& key) {
  const auto folded = Folded(key);
  return folded.rfind(L"CLSID\\", 0) != 0 && folded.rfind(L"INTERFACE\\", 0) != 0;
}

// The classes of one machine; each copy registers in the view of its own bitness.
class WindowsClasses {
 public:
  void Register(const std::wstring& dll, Bitness bitness) {
    for (const auto& value : RegistrationTable(dll, bitness)) {
      values_[At(value.key, value.name, bitness)] = value.data;
    }
  }

  // What DllUnregisterServer does: the copies named by the classes' InprocServer32 values in
  // both views are the other registered copies.
  void Unregister(const std::wstring& dll, Bitness bitness) {
    std::vector<RegisteredCopy> others;
    for (const auto view : {Bitness::Bits32, Bitness::Bits64}) {
      for (const auto& value : RegistrationTable(dll, view)) {
        if (value.key.find(L"\\InprocServer32") == std::wstring::npos || !value.name.empty()) {
          continue;
        }
        const auto found = values_.find(At(value.key, L"", view));
        if (found != values_.end() && Folded(found->second) != Folded(dll)) {
          others.push_back({found->second, view, view != bitness});
        }
      }
    }
    const auto mine = RegistrationTable(dll, bitness);
    auto holds_mine = [&](const com::server::RegistryValue& value) {
      const auto found = values_.find(At(value.key, value.name, bitness));
      return found != values_.end() && std::any_of(mine.begin(), mine.end(), [&](const auto& own) {
               return At(own.key, own.name, bitness) == found->first && own.data == found->second;
             });
    };
    const auto plan = PlanUnregistration(dll, bitness, others, SharedOnWindows);
    for (const auto& value : plan.hand_over) {
      if (holds_mine(value)) values_[At(value.key, value.name, bitness)] = value.data;
    }
    for (const auto& value : plan.remove) {
      if (holds_mine(value)) values_.erase(At(value.key, value.name, bitness));
    }
  }

  // The values of the copy's table that are not there as it wrote them.
  std::vector<std::string> Missing(const std::wstring& dll, Bitness bitness) const {
    std::vector<std::string> missing;
    for (const auto& value : RegistrationTable(dll, bitness)) {
      const auto found = values_.find(At(value.key, value.name, bitness));
      if (found == values_.end() || found->second != value.data) {
        missing.push_back(zet::win32::Narrow(value.key + L"|" + value.name + L"=" + value.data));
      }
    }
    return missing;
  }

  bool Empty() const { return values_.empty(); }

 private:
  using Place = std::pair<std::wstring, std::wstring>;
  static Place At(const std::wstring& key, const std::wstring& name, Bitness bitness) {
    const auto view = SharedOnWindows(key) || bitness == Bitness::Bits64 ? L"" : L"Wow6432Node\\";
    return {Folded(view + key), Folded(name)};
  }

  std::map<Place, std::wstring> values_;
};

const std::wstring kDll32 = L"C:\\Program Files\\ZET\\ZETLoader\\ZET_Loader.dll";
const std::wstring kDll64 = L"C:\\Program Files\\ZET\\ZETLoader\\x64\\ZET_Loader.dll";
const std::wstring kStray64 = L"D:\\Kopie\\ZETLoader\\ZET_Loader.dll";

TEST(SharedRegistration, TheViewsShareTheProgIdsAndTheTypeLibrarysName) {
  // The premise of the tests below: both copies write the same shared values.
  WindowsClasses classes;
  classes.Register(kDll32, Bitness::Bits32);
  classes.Register(kDll64, Bitness::Bits64);
  EXPECT_THAT(classes.Missing(kDll32, Bitness::Bits32), ::testing::IsEmpty());
  EXPECT_THAT(classes.Missing(kDll64, Bitness::Bits64), ::testing::IsEmpty());
}

struct RemovalCase {
  const char* name;
  std::wstring removed;
  Bitness removed_bitness;
  std::wstring kept;
  Bitness kept_bitness;
};

class RemovingOneCopy : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(RemovingOneCopy, LeavesEveryValueTheOtherNeedsInBothOrders) {
  const auto& c = GetParam();
  for (const bool removed_first : {true, false}) {
    WindowsClasses classes;
    if (removed_first) classes.Register(c.removed, c.removed_bitness);
    classes.Register(c.kept, c.kept_bitness);
    if (!removed_first) classes.Register(c.removed, c.removed_bitness);
    classes.Unregister(c.removed, c.removed_bitness);
    EXPECT_THAT(classes.Missing(c.kept, c.kept_bitness), ::testing::IsEmpty())
        << (removed_first ? "registered first" : "registered last");
    classes.Unregister(c.kept, c.kept_bitness);
    EXPECT_TRUE(classes.Empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RemovingOneCopy,
    ::testing::Values(
        RemovalCase{"ThirtyTwoBit", kDll32, Bitness::Bits32, kDll64, Bitness::Bits64},
        RemovalCase{"SixtyFourBit", kDll64, Bitness::Bits64, kDll32, Bitness::Bits32},
        // Another installation's copy: its HELPDIR, registered last, goes back to the other's.
        RemovalCase{"StrayCopyInTheOtherView", kStray64, Bitness::Bits64, kDll32, Bitness::Bits32}),
    [](const auto& info) { return info.param.name; });

TEST(SharedRegistration, ACopyThatIsNotTheRegisteredOneRemovesNothing) {
  // regsvr32 /u of a copy whose registration another copy has replaced, or that was never
  // registered, leaves the registered copy as it stands.
  WindowsClasses classes;
  classes.Register(kDll64, Bitness::Bits64);
  classes.Register(kDll32, Bitness::Bits32);
  classes.Unregister(kStray64, Bitness::Bits64);
  EXPECT_THAT(classes.Missing(kDll64, Bitness::Bits64), ::testing::IsEmpty());
  EXPECT_THAT(classes.Missing(kDll32, Bitness::Bits32), ::testing::IsEmpty());
}

TEST(SharedRegistration, BothBitnessesWriteOneHelpFolderForOneInstallation) {
  // HELPDIR is shared: the 64-bit copy in ZETLoader\x64 names the loader's folder as well.
  auto help_folder = [](const std::wstring& dll, Bitness bitness) {
    for (const auto& value : RegistrationTable(dll, bitness)) {
      if (value.key.size() > 8 && value.key.substr(value.key.size() - 8) == L"\\HELPDIR") {
        return value.data;
      }
    }
    return std::wstring();
  };
  EXPECT_EQ(help_folder(kDll64, Bitness::Bits64), L"C:\\Program Files\\ZET\\ZETLoader");
  EXPECT_EQ(help_folder(kDll32, Bitness::Bits32), L"C:\\Program Files\\ZET\\ZETLoader");
}

}  // namespace
}  // namespace zet::testing
