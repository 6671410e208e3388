// ZETLoader.AppConfig and the loader's collection AppConfColl.

#include "loader/com/records.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "com/variant_enumerator.h"
#include "loader/com/automation_object.h"
#include "loader/com/objects.h"

namespace zet::com::server {
namespace {

constexpr const wchar_t* kAppConfigSource = L"ZETLoader.AppConfig";
constexpr const wchar_t* kCollectionSource = L"ZETLoader.AppConfColl";
// As the type library numbers the member.
constexpr DISPID kAddId = 2;

// The collections running InitLoader calls work on, once per call (objects of several
// apartments may run at once).
struct CollectionsInUse {
  // Guards the list itself and is also held while InUse walks the records of the listed
  // collections.
  std::mutex mutex;
  // Raw pointers stay valid because each entry belongs to a live RecordsInUse, which holds the
  // collection by shared_ptr and takes its entry out before letting go. Two calls over one
  // collection leave two equal entries.
  std::vector<const catalogue::AppConfColl*> collections;
};

// A function-local static is built on first use and thread-safely, so the list is ready whichever
// apartment asks first.
CollectionsInUse& InUseList() {
  static CollectionsInUse list;
  return list;
}

// A thin view over a shared record: it holds no property values itself, so two objects over one
// record see each other's changes at once. Setters are refused while a running InitLoader works on
// the record; getters keep working. Each property names a member of the record, and the overloads
// of Get and Put below convert between that member and the COM type.
class AppConfigObject final : public AutomationObject<IAppConfig>, public RecordHolder {
 public:
  // The record must not be null, since the properties dereference it without a test.
  explicit AppConfigObject(std::shared_ptr<catalogue::AppConfig> record)
      : AutomationObject(kAppConfigSource), record_(std::move(record)) {}

  // Lets AddRecord put this very record into a collection, so that later changes through this
  // object show there too.
  const std::shared_ptr<catalogue::AppConfig>& Record() const override { return record_; }

  // The folder and the check box are the record's own; every other property is a field of the
  // configuration file, AutoLoad as the activation shows it where the record has a check box.
  // clang-format off
  HRESULT STDMETHODCALLTYPE get_AppDirName(BSTR* v) override { return Get(&catalogue::AppConfig::AppDirName, v); }
  HRESULT STDMETHODCALLTYPE put_AppDirName(BSTR v) override { return Put(&catalogue::AppConfig::AppDirName, v); }
  // The long argument selects the overload that goes through the descriptor's number member; a
  // BSTR argument selects its text member.
  HRESULT STDMETHODCALLTYPE get_AppID(long* v) override { return Get(catalogue::kAppIdField, v); }
  HRESULT STDMETHODCALLTYPE put_AppID(long v) override { return Put(catalogue::kAppIdField, v); }
  HRESULT STDMETHODCALLTYPE get_AppName(BSTR* v) override { return Get(catalogue::kAppNameField, v); }
  HRESULT STDMETHODCALLTYPE put_AppName(BSTR v) override { return Put(catalogue::kAppNameField, v); }
  HRESULT STDMETHODCALLTYPE get_AppDescription(BSTR* v) override { return Get(catalogue::kAppDescriptionField, v); }
  HRESULT STDMETHODCALLTYPE put_AppDescription(BSTR v) override { return Put(catalogue::kAppDescriptionField, v); }
  HRESULT STDMETHODCALLTYPE get_AutoLoad(BSTR* v) override;
  HRESULT STDMETHODCALLTYPE put_AutoLoad(BSTR v) override;
  HRESULT STDMETHODCALLTYPE get_BaseAcadApp(BSTR* v) override { return Get(catalogue::kBaseAcadAppField, v); }
  HRESULT STDMETHODCALLTYPE put_BaseAcadApp(BSTR v) override { return Put(catalogue::kBaseAcadAppField, v); }
  HRESULT STDMETHODCALLTYPE get_MenuLoad(BSTR* v) override { return Get(catalogue::kMenuLoadField, v); }
  HRESULT STDMETHODCALLTYPE put_MenuLoad(BSTR v) override { return Put(catalogue::kMenuLoadField, v); }
  HRESULT STDMETHODCALLTYPE get_LispLoad(BSTR* v) override { return Get(catalogue::kLispLoadField, v); }
  HRESULT STDMETHODCALLTYPE put_LispLoad(BSTR v) override { return Put(catalogue::kLispLoadField, v); }
  HRESULT STDMETHODCALLTYPE get_VlxLoad(BSTR* v) override { return Get(catalogue::kVlxLoadField, v); }
  HRESULT STDMETHODCALLTYPE put_VlxLoad(BSTR v) override { return Put(catalogue::kVlxLoadField, v); }
  HRESULT STDMETHODCALLTYPE get_ArxLoad(BSTR* v) override { return Get(catalogue::kArxLoadField, v); }
  HRESULT STDMETHODCALLTYPE put_ArxLoad(BSTR v) override { return Put(catalogue::kArxLoadField, v); }
  HRESULT STDMETHODCALLTYPE get_DvbLoad(BSTR* v) override { return Get(catalogue::kDvbLoadField, v); }
  HRESULT STDMETHODCALLTYPE put_DvbLoad(BSTR v) override { return Put(catalogue::kDvbLoadField, v); }
  HRESULT STDMETHODCALLTYPE get_DvbUnLoad(BSTR* v) override { return Get(catalogue::kDvbUnLoadField, v); }
  HRESULT STDMETHODCALLTYPE put_DvbUnLoad(BSTR v) override { return Put(catalogue::kDvbUnLoadField, v); }
  HRESULT STDMETHODCALLTYPE get_DLLRegister(BSTR* v) override { return Get(catalogue::kDllRegisterField, v); }
  HRESULT STDMETHODCALLTYPE put_DLLRegister(BSTR v) override { return Put(catalogue::kDllRegisterField, v); }
  // FormIndex is given as a direct member pointer, not through a field descriptor, and so reaches
  // the number templates below.
  HRESULT STDMETHODCALLTYPE get_FormIndex(short* v) override { return Get(&catalogue::AppConfig::FormIndex, v); }
  HRESULT STDMETHODCALLTYPE put_FormIndex(short v) override { return Put(&catalogue::AppConfig::FormIndex, v); }
  // clang-format on

 private:
  HRESULT Get(const catalogue::AppConfigField& field, BSTR* out) { return Get(field.text, out); }
  HRESULT Put(const catalogue::AppConfigField& field, BSTR value) { return Put(field.text, value); }
  HRESULT Get(const catalogue::AppConfigField& field, long* out) { return Get(field.number, out); }
  HRESULT Put(const catalogue::AppConfigField& field, long value) {
    return Put(field.number, value);
  }

  // For text members. The new BSTR is detached from its wrapper, so the caller owns it and has to
  // free it.
  HRESULT Get(std::string catalogue::AppConfig::*field, BSTR* out) {
    return Guard([&] {
      if (out == nullptr) return E_POINTER;
      *out = Bstr((*record_).*field).Detach();
      return S_OK;
    });
  }
  // The refusal comes before the assignment, so a refused call leaves the record as it was.
  HRESULT Put(std::string catalogue::AppConfig::*field, BSTR value) {
    return Guard([&] {
      RefuseWhileInUse();
      (*record_).*field = ToUtf8(value);
      return S_OK;
    });
  }
  // For number members. The member's type and the COM type are deduced separately, so they may
  // differ. Text members do not land here: for equal matches C++ prefers the non-template overload
  // above.
  template <class Number, class Out>
  HRESULT Get(Number catalogue::AppConfig::*field, Out* out) {
    return Guard([&] {
      if (out == nullptr) return E_POINTER;
      *out = (*record_).*field;
      return S_OK;
    });
  }
  // The cast converts to the member's own type; no range is checked here.
  template <class Number, class In>
  HRESULT Put(Number catalogue::AppConfig::*field, In value) {
    return Guard([&] {
      RefuseWhileInUse();
      (*record_).*field = static_cast<Number>(value);
      return S_OK;
    });
  }
  // The test goes by the record's address in the collections in use, so a record that belongs to
  // none of them can still be changed during an InitLoader call.
  void RefuseWhileInUse() const {
    if (InUse(*record_)) {
      Refuse(kRefusedDuringInitLoader,
             "An AppConfig record cannot be changed while InitLoader works on it");
    }
  }

  std::shared_ptr<catalogue::AppConfig> record_;
};

HRESULT AppConfigObject::get_AutoLoad(BSTR* out) {
  return Guard([&] {
    if (out == nullptr) return E_POINTER;
    const auto& record = *record_;
    // The shown text counts only when both conditions hold. With FormIndex 2 and a shown text, the
    // client reads the shown text; with FormIndex 0, or with nothing shown yet, it reads the
    // AutoLoad field.
    const bool mirrored = record.FormIndex > 0 && !record.activation_shown.empty();
    *out = Bstr(mirrored ? record.activation_shown : record.AutoLoad).Detach();
    return S_OK;
  });
}

HRESULT AppConfigObject::put_AutoLoad(BSTR value) {
  return Guard([&] {
    RefuseWhileInUse();
    // The client's text stands until the activation is shown again.
    record_->AutoLoad = ToUtf8(value);
    // Without this, a record with FormIndex above 0 would go on returning the old shown text from
    // get_AutoLoad instead of what the client has just set.
    record_->activation_shown.clear();
    return S_OK;
  });
}

// A 1-based view over the shared vector of records. It keeps no automation objects: Item and the
// enumerator make a new one for each record they return, so asking twice for one index gives two
// objects over the same record. Calls come either straight through the interface or by DISPID,
// where InvokeOwn handles the enumerator and Add itself.
class AppConfCollObject final : public AutomationObject<IAppConfColl>, public CollectionHolder {
 public:
  explicit AppConfCollObject(std::shared_ptr<catalogue::AppConfColl> records)
      : AutomationObject(kCollectionSource), records_(std::move(records)) {}

  const std::shared_ptr<catalogue::AppConfColl>& Records() const override { return records_; }

  HRESULT STDMETHODCALLTYPE get_Count(long* value) override {
    return Guard([&] {
      if (value == nullptr) return E_POINTER;
      *value = static_cast<long>(records_->size());
      return S_OK;
    });
  }

  // The out pointer is cleared before Position can refuse the index, so a bad index leaves null
  // there and not the caller's old value.
  HRESULT STDMETHODCALLTYPE Item(long index, IAppConfig** value) override {
    return Guard([&] {
      if (value == nullptr) return E_POINTER;
      *value = nullptr;
      *value = AppConfigOver(records_->at(Position(index))).Detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Add(IAppConfig* item) override {
    return Guard([&] {
      AddRecord(item);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Remove(long index) override {
    return Guard([&] {
      RefuseWhileInUse();
      // Later records move down by one: after Remove(1) on three records, the former second is
      // Item(1). The removed record lives on as long as an automation object or another collection
      // shares it.
      records_->erase(records_->begin() + static_cast<std::ptrdiff_t>(Position(index)));
      return S_OK;
    });
  }

  // The enumerator works on a list made at this moment, so a later Add or Remove does not disturb
  // a running loop. The items still share their records, so changed properties do show.
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) override {
    return Guard([&] {
      if (value == nullptr) return E_POINTER;
      *value = nullptr;
      std::vector<Variant> items;
      for (const auto& record : *records_) {
        // The temporary ComPtr gives up its reference at the end of this statement, so the loop
        // relies on the Variant holding one of its own.
        items.push_back(Variant::Object(AppConfigOver(record).Get()));
      }
      *value = NewVariantEnumerator(std::move(items), &LiveObjects()).Detach();
      return S_OK;
    });
  }

 protected:
  // Returning true means the call was dealt with here and *hr carries its outcome, failures
  // included; false leaves the member to the caller's ordinary handling.
  bool InvokeOwn(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result, UINT* bad_argument,
                 HRESULT* hr) override {
    if (id == DISPID_NEWENUM && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0) {
      // Script engines ask for the enumerator as a method, as a property or as either.
      *hr = Guard([&] {
        if (params.cArgs != 0) return DISP_E_BADPARAMCOUNT;
        IUnknown* enumerator = nullptr;
        const HRESULT got = get__NewEnum(&enumerator);
        if (FAILED(got)) return got;
        // A caller may want no result. The reference from get__NewEnum then has no taker and must
        // be released here, or the enumerator would leak.
        if (result == nullptr) {
          enumerator->Release();
        } else {
          ::VariantClear(result);
          // The variant takes over the reference from get__NewEnum, so there is neither an AddRef
          // nor a Release on this path.
          V_VT(result) = VT_UNKNOWN;
          V_UNKNOWN(result) = enumerator;
        }
        return S_OK;
      });
      return true;
    }
    if (id == kAddId && (flags & DISPATCH_METHOD) != 0) {
      // Whatever a script passes reaches the collection's own test (the type library's
      // coercion would refuse a foreign object without a word).
      *hr = Guard([&] {
        if (params.cArgs != 1 || params.cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
        // The object returned by ObjectArgument lives until the end of the statement, which keeps
        // the raw pointer valid throughout AddRecord.
        AddRecord(ObjectArgument(params, 0, bad_argument).Get());
        return S_OK;
      });
      return true;
    }
    return false;
  }

 private:
  // The vector position of a 1-based index.
  std::size_t Position(long index) const {
    // Testing for less than 1 first keeps a negative index from turning into a huge unsigned
    // number in the cast. With three records, 1 to 3 give positions 0 to 2, while 0 and 4 are
    // refused.
    if (index < 1 || static_cast<std::size_t>(index) > records_->size()) {
      Refuse(DISP_E_BADINDEX, ("AppConfColl has no record " + std::to_string(index) +
                               " (it holds " + std::to_string(records_->size()) + ")")
                                  .c_str());
    }
    return static_cast<std::size_t>(index - 1);
  }

  // Both ways into Add end here. The same record may be added more than once; there is no test for
  // duplicates.
  void AddRecord(IUnknown* item) {
    RefuseWhileInUse();
    RecordHolder* own = nullptr;
    // The holder has to stay in scope while own is used, as own is a bare pointer into the object.
    // For a foreign object own stays null.
    const auto holder = OwnObject(item, &own);
    if (own == nullptr) Refuse(E_INVALIDARG, "AppConfColl holds only ZETLoader.AppConfig records");
    records_->push_back(own->Record());
  }

  void RefuseWhileInUse() const {
    if (InUse(*records_)) {
      Refuse(kRefusedDuringInitLoader,
             "AppConfColl cannot be changed while InitLoader works on it");
    }
  }

  std::shared_ptr<catalogue::AppConfColl> records_;
};

}  // namespace

// Should push_back throw, the destructor does not run, but then no entry was made either.
RecordsInUse::RecordsInUse(std::shared_ptr<catalogue::AppConfColl> records)
    : records_(std::move(records)) {
  auto& list = InUseList();
  const std::lock_guard<std::mutex> lock(list.mutex);
  list.collections.push_back(records_.get());
}

// Takes out one entry, so another call over the same collection stays protected by its own. The
// constructor made the entry, so find cannot come back empty-handed. The lock ends with this body,
// before records_ is released, so a collection that dies with it is not destroyed under the mutex.
RecordsInUse::~RecordsInUse() {
  auto& list = InUseList();
  const std::lock_guard<std::mutex> lock(list.mutex);
  list.collections.erase(
      std::find(list.collections.begin(), list.collections.end(), records_.get()));
}

// Compares addresses: a different collection with the same records does not count as in use.
bool InUse(const catalogue::AppConfColl& records) {
  auto& list = InUseList();
  const std::lock_guard<std::mutex> lock(list.mutex);
  return std::find(list.collections.begin(), list.collections.end(), &records) !=
         list.collections.end();
}

// Looks through the contents of each listed collection for this very record; one with equal fields
// is no match. The walk relies on those collections standing still, which the refusals in
// AppConfCollObject provide.
bool InUse(const catalogue::AppConfig& record) {
  auto& list = InUseList();
  const std::lock_guard<std::mutex> lock(list.mutex);
  return std::any_of(list.collections.begin(), list.collections.end(), [&](const auto* records) {
    return std::any_of(records->begin(), records->end(),
                       [&](const auto& held) { return held.get() == &record; });
  });
}

ComPtr<IAppConfig> NewAppConfig() {
  return AppConfigOver(std::make_shared<catalogue::AppConfig>());
}

// Makes a new object on each call, so object identity tells a client nothing about whether two
// objects share a record.
ComPtr<IAppConfig> AppConfigOver(std::shared_ptr<catalogue::AppConfig> record) {
  auto object = Adopt<IAppConfig>(new AppConfigObject(std::move(record)));
  return object;
}

ComPtr<IAppConfColl> AppConfCollOver(std::shared_ptr<catalogue::AppConfColl> records) {
  auto object = Adopt<IAppConfColl>(new AppConfCollObject(std::move(records)));
  return object;
}

}  // namespace zet::com::server
