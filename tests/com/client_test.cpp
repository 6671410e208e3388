// The clients a host runs, against the registered DLL: its start-up code in VBScript and a
// JScript client under Wine's cscript, and C++ clients that find the classes by ProgID.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "com_test_support.h"
#include "loader/com/ZETLoader.h"

namespace zet::testing {
namespace {

using com::Bstr;
using com::ComPtr;
using ::testing::Contains;
using ::testing::HasSubstr;

// The script tests run cscript as a separate process and judge it only by the lines it prints.
class RegisteredServer : public RegisteredComScratch {
 protected:
  // RunProgram has already dropped the carriage returns, so the lines compare exactly. A last line
  // without a line break is kept too.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(RegisteredServer, AVBScriptClientRunsTheStartUpWithAScriptHost) {
  // The script receives the scratch installation's root as its argument, so the paths it prints
  // can be compared with this test's own copy.
  const auto run =
      RunProgram(L"cscript.exe //nologo \"" + HostPath(ZET_SOURCE_DIR "/tests/com/client.vbs") +
                 L"\" \"" + root + L"\"");
  const auto lines = Lines(run.output);
  // "done" is checked first and fatally: without it the script broke off early, and the full
  // output says more than a row of missing lines.
  ASSERT_THAT(lines, Contains("done")) << run.output;
  EXPECT_THAT(lines, Contains("host: SetVariable ACADLSPASDOC 1 Integer"));
  // The script host spells line breaks out as <CR><LF>; real ones would have spread this prompt
  // over several entries of the list.
  EXPECT_THAT(lines, Contains("host: prompt <CR><LF>ZET_Loader loading ZET-Applications<CR><LF>"));
  // The sample's applications reach the script host: a project and a menu of each.
  EXPECT_THAT(lines, Contains("host: LoadDVB " + Utf8(root) + "\\Bemassung\\Bemassung.dvb"));
  // Where only part of a line is fixed, HasSubstr inside Contains asks for one line that holds
  // this text.
  EXPECT_THAT(lines, Contains(HasSubstr("host: MenuGroups.Load ")));
  EXPECT_THAT(lines, Contains(HasSubstr("\\BEMASSUNG\\BEMASSUNG.CUI")));
  EXPECT_THAT(lines, Contains(HasSubstr("host: SendCommand (load ")));
  EXPECT_THAT(lines, Contains("InitLoader ShowForm False: 0 [] root " + Utf8(root)));
  EXPECT_THAT(lines, Contains("InitLoader ShowForm omitted: 0 []"));
  // A missing document is reported by the result 1025 and a message, whereas the refusals further
  // down arrive as raised errors with an HRESULT.
  EXPECT_THAT(
      lines, Contains("InitLoader Nothing: 1025 [ZET_Loader.InitLoader: No AcadDocument defined]"));
  // The held records show the activation for the active profile as AutoLoad.
  EXPECT_THAT(lines, Contains(HasSubstr("AutoLoad held: 0 Archiv=0;Bemassung=0;")));
  EXPECT_THAT(lines, Contains(HasSubstr(";ZETLoader=1;")));
  EXPECT_THAT(lines, Contains("AppConfig: True 7 12 3 a.lsp;b.lsp []"));
  EXPECT_THAT(lines, Contains(HasSubstr("AppConfColl: 2 ")));
  EXPECT_THAT(lines, Contains(HasSubstr(";Zweite; Item(2) Zweite")));
  // 80070057 is E_INVALIDARG; the text after it is the description the server left with the error.
  EXPECT_THAT(lines, Contains("AppConfColl set to a record: 80070057 AppConfColl can only be set "
                              "to a collection of ZETLoader.Application (or Nothing)"));
  // 8002000B is DISP_E_BADINDEX, the usual Automation answer to an index outside the collection.
  EXPECT_THAT(lines, Contains("Item(7): 8002000B AppConfColl has no record 7 (it holds 2)"));
  // The host's code calls back into the running loader; the start-up goes on to its end.
  EXPECT_THAT(lines, Contains("reentered InitLoader: 1025 [ZET_Loader.InitLoader: InitLoader is "
                              "already running on this object]"));
  // 8000000E is E_ILLEGAL_METHOD_CALL: the call itself is valid but comes at the wrong time, while
  // InitLoader is still using the collection.
  EXPECT_THAT(lines, Contains("reentered AppConfColl = Nothing: 8000000E AppConfColl cannot be "
                              "changed while InitLoader runs"));
  EXPECT_THAT(lines, Contains("reentered Remove: 8000000E AppConfColl cannot be changed while "
                              "InitLoader works on it"));
  // The refused inner calls must not spoil the outer one, which still ends with 0 and an empty
  // message.
  EXPECT_THAT(lines, Contains("InitLoader reentered: 0 []"));
  // Wine's VBScript hands the raised error back as a bare number: the loader gives its text.
  EXPECT_THAT(lines, Contains("InitLoader failing SendCommand: 1025 [Invalid procedure call or "
                              "argument (0x800A0005)]"));
}

// JScript's Enumerator walks the collection through its enumerator object, a different path from
// Count and Item. Contains looks at single lines, so the order in which the script prints them is
// not checked.
TEST_F(RegisteredServer, AJScriptClientWalksTheCollectionAndReadsTheServersRefusals) {
  const auto run = RunProgram(L"cscript.exe //nologo \"" +
                              HostPath(ZET_SOURCE_DIR "/tests/com/client.js") + L"\"");
  const auto lines = Lines(run.output);
  ASSERT_THAT(lines, Contains("done")) << run.output;
  EXPECT_THAT(lines, Contains("Enumerator: 2 Archiv;Bemassung;"));
  EXPECT_THAT(lines,
              Contains("Add(loader): 80070057 AppConfColl holds only ZETLoader.AppConfig records"));
  EXPECT_THAT(lines, Contains("AppConfColl = record: 80070057 AppConfColl can only be set to a "
                              "collection of ZETLoader.Application (or Nothing)"));
  EXPECT_THAT(lines, Contains("Count 2"));
}

TEST_F(RegisteredServer, CppClientsFindTheClassesByProgIdAndTheTypeLibraryByItsId) {
  // Declared first and so destroyed last: the interface pointers below are released before the
  // apartment ends, as COM requires.
  Apartment apartment;
  // The ProgID with and without a version must lead to the same class, so clients may use either.
  for (const wchar_t* prog_id : {L"ZETLoader.Application", L"ZETLoader.Application.1"}) {
    CLSID clsid = {};
    ASSERT_EQ(::CLSIDFromProgID(prog_id, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Application));
  }
  CLSID record_clsid = {};
  // This class is found by its ProgID and created through its own CLSID, which shows that a record
  // can be made without a loader object.
  ASSERT_EQ(::CLSIDFromProgID(L"ZETLoader.AppConfig.1", &record_clsid), S_OK);
  ComPtr<IAppConfig> record;
  ASSERT_EQ(::CoCreateInstance(record_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&record)),
            S_OK);
  ComPtr<ITypeLib> library;
  // The lookup goes by library id and version 1.0 through the registry, so it depends on the
  // registration done in SetUp.
  EXPECT_EQ(::LoadRegTypeLib(LIBID_ZETLoader, 1, 0, LOCALE_NEUTRAL, &library), S_OK);

  // Early-bound with the generated header.
  host::sim::Host host(SampleState(), files());
  const auto run = InitLoaderEarlyBound(host);
  // Two results count: the HRESULT says whether the COM call worked, the loader's own result
  // whether the start-up did. A start-up can fail with 1025 although the call returned normally.
  ASSERT_EQ(run.hr, S_OK);
  EXPECT_EQ(run.result, 0) << run.message;
  Bstr root_path;
  run.loader->get_ZETRootPath(root_path.Put());
  EXPECT_EQ(com::ToUtf8(root_path.Get()), Utf8(root));
  // A result of 0 alone would also fit a start-up that loaded nothing, so the simulated host's
  // transcript must show at least one project loaded.
  bool loaded = false;
  for (const auto& call : host.transcript()) loaded = loaded || call.member == "LoadDVB";
  EXPECT_TRUE(loaded);
}

}  // namespace
}  // namespace zet::testing
