/*
 * Turns COM results into exceptions and gives BSTR, VARIANT and EXCEPINFO values a single owner
 * each, so that every exit path frees them once. Moves go through Detach, which leaves the source
 * empty. Reading a Variant runs through Dereferenced, which strips references into a private deep
 * copy, then through Converted or a type switch, so the original is left unchanged. The enumerator
 * at the end serves its own copies of a list and deletes itself on the last Release.
 */
#include "host/dispatch/com.h"

#include <cstdio>
#include <utility>

#include "win32/system_error.h"

namespace zet::com {

std::string HresultText(HRESULT hr) {
  const auto text = win32::SystemText(static_cast<DWORD>(hr));
  if (!text.empty()) return Narrow(text);
  char fallback[40];
  // At most 27 characters and the terminator, well within the 40 of the buffer.
  std::snprintf(fallback, sizeof fallback, "Automation error 0x%08lX",
                static_cast<unsigned long>(hr));
  return fallback;
}

void Check(HRESULT hr, const char* what) {
  // Only negative results count as failures; S_FALSE passes.
  if (FAILED(hr)) throw Error(hr, std::string(what) + ": " + HresultText(hr));
}

Bstr::Bstr(const std::string& utf8) {
  const auto wide = Widen(utf8);
  // Allocated by length, so an empty text still gives a non-null BSTR and null can only mean that
  // memory ran out.
  value_ = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (value_ == nullptr) throw std::bad_alloc();
}

Bstr::Bstr(const wchar_t* text) : value_(::SysAllocString(text)) {
  // SysAllocString answers null for null text too, which is no failure here.
  if (value_ == nullptr && text != nullptr) throw std::bad_alloc();
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  if (this != &other) {
    ::SysFreeString(value_);
    value_ = other.Detach();
  }
  return *this;
}

BSTR Bstr::Detach() noexcept { return std::exchange(value_, nullptr); }

BSTR* Bstr::Put() {
  ::SysFreeString(value_);
  // Nulled before the address goes out, so a callee that fails without writing leaves nothing to
  // be freed twice.
  value_ = nullptr;
  return &value_;
}

std::string ToUtf8(BSTR text) {
  return text == nullptr ? std::string() : Narrow(text, ::SysStringLen(text));
}

Variant::Variant(const Variant& other) : Variant(other.value_) {}

Variant::Variant(const VARIANT& other) {
  ::VariantInit(&value_);
  Check(::VariantCopy(&value_, const_cast<VARIANT*>(&other)), "VariantCopy");
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The copy is made first: if VariantCopy fails, the exception leaves the old value in place.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant::Variant(Variant&& other) noexcept : value_(other.Detach()) {}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    ::VariantClear(&value_);
    value_ = other.Detach();
  }
  return *this;
}

VARIANT Variant::Detach() noexcept {
  // A bitwise copy carries any string or interface pointer along; resetting the source to VT_EMPTY
  // keeps its destructor from releasing the same resource.
  VARIANT out = value_;
  ::VariantInit(&value_);
  return out;
}

Variant Variant::Text(const std::string& utf8) {
  Variant v;
  V_VT(&v.value_) = VT_BSTR;
  V_BSTR(&v.value_) = Bstr(utf8).Detach();
  return v;
}

Variant Variant::Short(short number) {
  Variant v;
  V_VT(&v.value_) = VT_I2;
  V_I2(&v.value_) = number;
  return v;
}

Variant Variant::Long(long number) {
  Variant v;
  V_VT(&v.value_) = VT_I4;
  V_I4(&v.value_) = number;
  return v;
}

Variant Variant::Boolean(bool truth) {
  Variant v;
  V_VT(&v.value_) = VT_BOOL;
  // Automation's true is -1 (all bits set), not 1.
  V_BOOL(&v.value_) = truth ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant Variant::Object(IDispatch* object) {
  Variant v;
  V_VT(&v.value_) = VT_DISPATCH;
  V_DISPATCH(&v.value_) = object;
  // The variant needs a reference of its own, because VariantClear releases one when it is
  // destroyed.
  if (object != nullptr) object->AddRef();
  return v;
}

Variant Dereferenced(const VARIANT& value) {
  const VARIANT* inner = &value;
  // A by-reference variant may point at another variant, which may itself be by reference.
  while (V_VT(inner) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(inner) != nullptr) {
    inner = V_VARIANTREF(inner);
  }
  Variant out;
  // VariantCopyInd takes off the last reference. For a reference to a variant that refers to a
  // long, the loop steps once and this call copies the long.
  Check(::VariantCopyInd(out.get(), const_cast<VARIANT*>(inner)), "VariantCopyInd");
  return out;
}

namespace {

Variant Converted(const VARIANT& value, VARTYPE type) {
  const auto plain = Dereferenced(value);
  Variant out;
  const HRESULT hr = ::VariantChangeType(out.get(), const_cast<VARIANT*>(plain.get()), 0, type);
  if (FAILED(hr)) throw Error(hr, HresultText(hr));
  return out;
}

}  // namespace

// The converted temporary lives until the end of the full expression, so its BSTR is still valid
// while ToUtf8 copies it.
std::string Variant::AsText() const { return ToUtf8(V_BSTR(Converted(value_, VT_BSTR).get())); }

bool Variant::AsBoolean() const {
  return V_BOOL(Converted(value_, VT_BOOL).get()) != VARIANT_FALSE;
}

long Variant::AsLong() const { return V_I4(Converted(value_, VT_I4).get()); }

ComPtr<IDispatch> Variant::AsObject() const {
  const auto plain = Dereferenced(value_);
  ComPtr<IDispatch> object;
  switch (plain.type()) {
    case VT_EMPTY:
    case VT_NULL:
      return object;
    case VT_DISPATCH:
      // The assignment adds a reference, which outlives the one that `plain` gives up on return.
      object = V_DISPATCH(plain.get());
      return object;
    case VT_UNKNOWN:
      if (V_UNKNOWN(plain.get()) == nullptr) return object;
      Check(V_UNKNOWN(plain.get())->QueryInterface(IID_PPV_ARGS(&object)),
            "The object has no automation interface");
      return object;
    default:
      throw Error(DISP_E_TYPEMISMATCH, HresultText(DISP_E_TYPEMISMATCH));
  }
}

bool Variant::IsMissing() const {
  const auto plain = Dereferenced(value_);
  // Automation passes an omitted optional argument as this error code, which is distinct from
  // VT_EMPTY.
  return plain.type() == VT_ERROR && V_ERROR(plain.get()) == DISP_E_PARAMNOTFOUND;
}

SAFEARRAY* SafeArray::Detach() noexcept { return std::exchange(array_, nullptr); }

std::string ExcepInfo::Description() {
  // A callee may postpone filling in its texts, so the callback must run before the description is
  // read. Clearing the pointer keeps a second call from running it again.
  if (info_.pfnDeferredFillIn != nullptr) {
    info_.pfnDeferredFillIn(&info_);
    info_.pfnDeferredFillIn = nullptr;
  }
  return ToUtf8(info_.bstrDescription);
}

void ExcepInfo::Free() {
  ::SysFreeString(info_.bstrSource);
  ::SysFreeString(info_.bstrDescription);
  ::SysFreeString(info_.bstrHelpFile);
}

// Only zeroes the fields and frees nothing; the destructor can then free a structure that no call
// has filled, since SysFreeString ignores null.
void ExcepInfo::Clear() { info_ = EXCEPINFO{}; }

void FillExcepInfo(EXCEPINFO* info, HRESULT hr, const std::wstring& source,
                   const std::wstring& description) {
  if (info == nullptr) return;
  *info = EXCEPINFO{};
  info->scode = hr;
  // The receiver of the structure owns these strings and frees them.
  info->bstrSource = ::SysAllocString(source.c_str());
  info->bstrDescription = ::SysAllocString(description.c_str());
}

namespace {

// Walks its own vector from next_, which never passes the end. The optional live-object counter is
// raised in the constructor and lowered in the destructor, so clones count as well, and the
// counter must outlive them all.
class VariantEnumerator final : public IEnumVARIANT {
 public:
  VariantEnumerator(std::vector<Variant> items, std::size_t next, std::atomic<long>* live_objects)
      : items_(std::move(items)), next_(next), live_objects_(live_objects) {
    if (live_objects_ != nullptr) ++*live_objects_;
  }
  VariantEnumerator(const VariantEnumerator&) = delete;
  VariantEnumerator& operator=(const VariantEnumerator&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return com::QueryOneInterface(static_cast<IEnumVARIANT*>(this), iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    return references_.Release([this] { delete this; });
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
    // Without `fetched` a caller could not tell how many of several elements arrived, so it may be
    // null only for a count of up to one.
    if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG done = 0;
    for (; done < count && next_ < items_.size(); ++done, ++next_) {
      ::VariantInit(&out[done]);
      const HRESULT hr = ::VariantCopy(&out[done], items_[next_].get());
      if (FAILED(hr)) {
        // On failure the caller gets no elements, so the copies already made are released here.
        for (ULONG at = 0; at < done; ++at) ::VariantClear(&out[at]);
        if (fetched != nullptr) *fetched = 0;
        return hr;
      }
    }
    if (fetched != nullptr) *fetched = done;
    // With three items and next_ at 2, asking for two gives one element, `fetched` 1 and S_FALSE.
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const auto left = items_.size() - next_;
    // Clamped to the end: with five items and next_ at 3, skipping four moves to 5 and answers
    // S_FALSE.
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
    // Copying the items can throw, and exceptions must not cross a COM interface, so they become
    // results.
    try {
      *out = new VariantEnumerator(items_, next_, live_objects_);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const Error& error) {
      return error.hr();
    }
  }

 private:
  // Private, so that the object can only end through Release and never on the stack.
  ~VariantEnumerator() {
    if (live_objects_ != nullptr) --*live_objects_;
  }

  std::vector<Variant> items_;
  std::size_t next_;
  std::atomic<long>* live_objects_;
  com::ReferenceCount references_;
};

}  // namespace

ComPtr<IEnumVARIANT> NewVariantEnumerator(std::vector<Variant> items,
                                          std::atomic<long>* live_objects) {
  // A new enumerator already counts one reference; Adopt takes that one over, where an added one
  // would keep it alive forever.
  auto enumerator = Adopt<IEnumVARIANT>(new VariantEnumerator(std::move(items), 0, live_objects));
  return enumerator;
}

}  // namespace zet::com
