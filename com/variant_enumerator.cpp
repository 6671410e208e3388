/*
 * Hands out copies of a fixed list of Variants through IEnumVARIANT. Next, Skip, Reset and Clone
 * share the position next_, which never passes the end of items_. The counter, when given, goes up
 * in the constructor and down in the destructor, so it must outlive the enumerator and its clones.
 */
#include "com/variant_enumerator.h"

#include <new>
#include <utility>

#include "com/com_object.h"
#include "com/error.h"

namespace zet::com {
namespace {

class VariantEnumerator final : public ComObject<VariantEnumerator, IEnumVARIANT> {
 public:
  VariantEnumerator(std::vector<Variant> items, std::size_t next, std::atomic<long>* live_objects)
      : items_(std::move(items)), next_(next), live_objects_(live_objects) {
    if (live_objects_ != nullptr) ++*live_objects_;
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
    // `fetched` may be null only for a count of at most 1, where the result alone tells whether an
    // item came.
    if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG done = 0;
    for (; done < count && next_ < items_.size(); ++done, ++next_) {
      ::VariantInit(&out[done]);
      const HRESULT hr = ::VariantCopy(&out[done], items_[next_].get());
      if (FAILED(hr)) {
        for (ULONG at = 0; at < done; ++at) ::VariantClear(&out[at]);
        if (fetched != nullptr) *fetched = 0;
        return hr;
      }
    }
    if (fetched != nullptr) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const auto left = items_.size() - next_;
    // With five items and next_ at 3, Skip(4) finds 2 left, moves to 5 and returns S_FALSE.
    next_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
      *out = new VariantEnumerator(items_, next_, live_objects_);
      return S_OK;
    } catch (...) {
      // No exception may cross the COM boundary; a failed copy or allocation becomes its HRESULT.
      return CurrentFailure().hr;
    }
  }

 private:
  friend ComObject;
  ~VariantEnumerator() {
    if (live_objects_ != nullptr) --*live_objects_;
  }

  std::vector<Variant> items_;
  std::size_t next_;
  std::atomic<long>* live_objects_;
};

}  // namespace

ComPtr<IEnumVARIANT> NewVariantEnumerator(std::vector<Variant> items,
                                          std::atomic<long>* live_objects) {
  auto enumerator = Adopt<IEnumVARIANT>(new VariantEnumerator(std::move(items), 0, live_objects));
  return enumerator;
}

}  // namespace zet::com
