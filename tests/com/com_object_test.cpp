// The COM library's IUnknown and its exception-to-HRESULT place, on objects of the test's own.

#include "com/com_object.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "com/bstr.h"
#include "com/com_ptr.h"
#include "com/error.h"
#include "com/variant.h"
#include "com/variant_enumerator.h"

namespace zet::testing {
namespace {

using com::ComPtr;

// An object with a dispatch interface and a second interface; it reports its deletion.
class Probe final : public com::ComObject<Probe, IDispatch, ISupportErrorInfo> {
 public:
  // The flag belongs to the test and must outlive the object, because the destructor writes
  // through the pointer.
  explicit Probe(bool* deleted) : deleted_(deleted) {}

  // The dispatch methods are bare stubs: the tests use this class only for its interfaces and its
  // reference count.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

 private:
  // The private destructor keeps others from deleting a Probe directly. The base class needs this
  // friendship to destroy the object when the last reference is released.
  friend ComObject;
  ~Probe() { *deleted_ = true; }
  bool* deleted_;
};

TEST(ComObject, AnswersForEachListedInterfaceWithOneIdentityAndCountsItsReferences) {
  bool deleted = false;
  // A new object starts with one reference, the creator's, and Adopt takes that one over without
  // adding another; the count checked below depends on it.
  auto probe = com::Adopt<IDispatch>(new Probe(&deleted));

  ComPtr<IUnknown> unknown;
  ASSERT_EQ(probe.As(&unknown), S_OK);
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(unknown.As(&dispatch), S_OK);
  EXPECT_EQ(dispatch.Get(), probe.Get());
  ComPtr<ISupportErrorInfo> second;
  ASSERT_EQ(probe.As(&second), S_OK);
  // Whichever interface is asked, IUnknown is the same pointer: COM's identity rule.
  ComPtr<IUnknown> again;
  ASSERT_EQ(second.As(&again), S_OK);
  EXPECT_EQ(again.Get(), unknown.Get());

  // The pointer starts with a value other than null, so the test can tell that a refused query
  // really clears it. COM requires that, as callers may look at the pointer instead of the result.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(probe->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(probe->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Five references now: the creator's and four queries'.
  EXPECT_EQ(probe->AddRef(), 6u);
  // Release returns the count that is left and so undoes the AddRef above. The two refused queries
  // added nothing.
  EXPECT_EQ(probe->Release(), 5u);
  unknown.Reset();
  dispatch.Reset();
  second.Reset();
  again.Reset();
  // With the four queried pointers gone, the creator's reference alone must still keep the object
  // alive.
  EXPECT_FALSE(deleted);
  probe.Reset();
  EXPECT_TRUE(deleted);
}

TEST(ComObject, TheEnumeratorIsOneToo) {
  // The enumerators count themselves here while they exist, so the counter has to outlive them.
  std::atomic<long> live{0};
  auto enumerator = com::NewVariantEnumerator({com::Variant::Long(7)}, &live);
  EXPECT_EQ(live, 1);
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(enumerator->Clone(&clone), S_OK);
  // A clone is an object of its own and raises the counter. The query that follows yields only
  // another reference to that clone.
  EXPECT_EQ(live, 2);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(clone.As(&unknown), S_OK);
  enumerator.Reset();
  clone.Reset();
  unknown.Reset();
  // The clone lives until the last of its two references goes, with unknown; a reference leaked by
  // Clone would leave 1 here.
  EXPECT_EQ(live, 0);
}

// The HRESULT and the text each kind of exception becomes, and the error info left behind.
struct FailureCase {
  const char* name;
  void (*raise)();
  HRESULT hr;
  const wchar_t* description;
};

// The message is UTF-8 here and must come out as UTF-16, so "Größe" checks the conversion as well.
void RaiseComError() { throw com::Error(DISP_E_BADINDEX, "No record 7 (Größe)"); }
void RaiseOutOfMemory() { throw std::bad_alloc(); }
void RaiseRuntimeError() { throw std::runtime_error("Cannot read the file"); }
// An int is no std::exception, so this case can only be met by a handler that catches everything.
void RaiseOther() { throw 42; }

class ToHresultTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ToHresultTest, GivesTheHresultAndLeavesTheTextAsTheThreadsErrorInfo) {
  ::SetErrorInfo(0, nullptr);
  // The return after the raise is not reached, but it gives the lambda the HRESULT type that
  // Guarded passes on.
  const HRESULT hr = com::Guarded(IID_IDispatch, L"ZETLoader.Test", [] {
    GetParam().raise();
    return S_OK;
  });
  EXPECT_EQ(hr, GetParam().hr);

  ComPtr<IErrorInfo> info;
  // GetErrorInfo answers S_FALSE when the thread holds no error info. As the slot was cleared
  // before the call, S_OK proves that Guarded filled it.
  ASSERT_EQ(::GetErrorInfo(0, &info), S_OK);
  com::Bstr description;
  com::Bstr source;
  GUID guid{};
  info->GetDescription(description.Put());
  info->GetSource(source.Put());
  info->GetGUID(&guid);
  EXPECT_EQ(std::wstring(description.Get()), GetParam().description);
  EXPECT_EQ(std::wstring(source.Get()), L"ZETLoader.Test");
  // The interface id and the source name given to Guarded must come back unchanged, so a client
  // can tell where the error arose.
  EXPECT_TRUE(IsEqualGUID(guid, IID_IDispatch));
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, ToHresultTest,
    ::testing::Values(
        FailureCase{"ComError", RaiseComError, DISP_E_BADINDEX, L"No record 7 (Gr\u00f6\u00dfe)"},
        FailureCase{"OutOfMemory", RaiseOutOfMemory, E_OUTOFMEMORY, L"Out of memory"},
        FailureCase{"RuntimeError", RaiseRuntimeError, E_FAIL, L"Cannot read the file"},
        FailureCase{"Other", RaiseOther, E_UNEXPECTED, L"Unexpected error in ZET_Loader"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToHresult, ABodyThatSucceedsLeavesItsOwnResult) {
  // S_FALSE is a success code too; a wrapper that returned S_OK for any body that does not throw
  // would lose it.
  EXPECT_EQ(com::Guarded(IID_NULL, L"ZETLoader.Test", [] { return S_FALSE; }), S_FALSE);
}

}  // namespace
}  // namespace zet::testing
