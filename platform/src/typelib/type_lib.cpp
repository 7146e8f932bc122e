#include "type_lib.h"

#include "../guarded_call.h"
#include "builtin_libraries.h"
#include "name_match.h"

namespace quenbrook::typelib {
namespace {

// An absent text gives a null BSTR, while a present but empty one gives an allocated BSTR of
// length 0. Passing the length keeps embedded nulls.
BSTR ToBstr(const std::optional<std::u16string>& text) {
  return text ? SysAllocStringLen(text->data(), UINT(text->size())) : nullptr;
}

// Gives back the name as the library spells it, in the caller's buffer (same length).
void CopyCase(const std::u16string& name, LPOLESTR buffer) {
  // No terminator is written, so the buffer must already hold a match of the same length.
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = name[i];
}

}  // namespace

HRESULT TypeLib::Create(TypeLibData data, TypeLib** out) {
  *out = nullptr;
  return platform::GuardedCall(
      [&] {
        *out = new TypeLib(std::move(data));
        return S_OK;
      },
      E_OUTOFMEMORY);
}

TypeLib::TypeLib(TypeLibData data) : data_(std::move(data)) {
  for (UINT i = 0; i < data_.types.size(); ++i) {
    const TypeInfoData& type = data_.types[i];
    views_.push_back(std::make_unique<TypeInfo>(this, i, false));
    bool dual = type.kind == TKIND_DISPATCH && (type.flags & TYPEFLAG_FDUAL);
    views_.push_back(dual ? std::make_unique<TypeInfo>(this, i, true) : nullptr);
    views_[views_.size() - 2]->vtableView_ = views_.back().get();
  }
  imported_.resize(data_.importFiles.size(), nullptr);
}

TypeLib::~TypeLib() {
  for (ITypeInfo* info : foreign_) info->Release();
  for (ITypeLib* lib : imported_)
    if (lib) lib->Release();
}

// Equal targets share one slot, found by pointer comparison, so repeated calls don't grow the
// list. Slot 1 becomes 0x80000003 | 1 << 2 = 0x80000007. A failed lookup gives HREFTYPE(-1), which
// ResolveForeign rejects unless the list is enormous.
HREFTYPE TypeLib::ForeignHref(ITypeInfo* owner, HREFTYPE href) {
  ITypeInfo* target = nullptr;
  // Called before the lock is taken, because mutex_ is not recursive and the owner's code runs
  // here.
  if (FAILED(owner->GetRefTypeInfo(href, &target))) return HREFTYPE(-1);
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < foreign_.size(); ++i) {
    if (foreign_[i] == target) {
      // The list already holds a reference to this target, so the new one is dropped; otherwise it
      // passes to the list and is released in the destructor.
      target->Release();
      return kForeignBits | HREFTYPE(i) << 2;
    }
  }
  foreign_.push_back(target);
  return kForeignBits | HREFTYPE(foreign_.size() - 1) << 2;
}

HRESULT TypeLib::ResolveForeign(HREFTYPE href, ITypeInfo** out) {
  std::lock_guard lock(mutex_);
  // Undoes the packing: 0x80000007 without the marker bits is 4, and shifted right by two is slot
  // 1.
  size_t index = (href & ~kForeignBits) >> 2;
  if ((href & kForeignBits) != kForeignBits || index >= foreign_.size()) return TYPE_E_ELEMENTNOTFOUND;
  *out = foreign_[index];
  (*out)->AddRef();
  return S_OK;
}

STDMETHODIMP TypeLib::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeLib) {
    *ppv = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TypeLib::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) TypeLib::Release() {
  ULONG refs = --refs_;
  // The count is kept in a local because the member is gone once the object is deleted.
  if (refs == 0) delete this;
  return refs;
}

TypeInfo* TypeLib::View(UINT index, bool interfaceView) const {
  if (index >= data_.types.size()) return nullptr;
  return views_[size_t(index) * 2 + (interfaceView ? 1 : 0)].get();
}

STDMETHODIMP_(UINT) TypeLib::GetTypeInfoCount() { return UINT(data_.types.size()); }

STDMETHODIMP TypeLib::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = View(index, false);
  if (!*ppTInfo) return TYPE_E_ELEMENTNOTFOUND;
  (*ppTInfo)->AddRef();
  return S_OK;
}

STDMETHODIMP TypeLib::GetTypeInfoType(UINT index, TYPEKIND* pTKind) {
  if (!pTKind) return E_INVALIDARG;
  if (index >= data_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pTKind = data_.types[index].kind;
  return S_OK;
}

STDMETHODIMP TypeLib::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) {
  if (!ppTinfo) return E_INVALIDARG;
  *ppTinfo = nullptr;
  // GUID_NULL never matches, since types that carry no GUID hold it too.
  for (UINT i = 0; i < data_.types.size(); ++i)
    if (data_.types[i].guid == guid && guid != GUID_NULL) return GetTypeInfo(i, ppTinfo);
  return TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP TypeLib::GetLibAttr(TLIBATTR** ppTLibAttr) {
  if (!ppTLibAttr) return E_INVALIDARG;
  *ppTLibAttr = nullptr;
  return platform::GuardedCall(
      [&] {
        auto attr = std::make_unique<TLIBATTR>();
        attr->guid = data_.libid;
        attr->lcid = data_.lcid;
        attr->syskind = data_.syskind;
        attr->wMajorVerNum = data_.majorVersion;
        attr->wMinorVerNum = data_.minorVersion;
        // Loaded from an image, as every library of this platform is.
        attr->wLibFlags = WORD(data_.flags | LIBFLAG_FHASDISKIMAGE);
        std::lock_guard lock(mutex_);
        // The raw pointer is taken before the move empties attr. It is also the key by which
        // ReleaseTLibAttr finds and frees the struct.
        TLIBATTR* issued = attr.get();
        attrs_.emplace(issued, std::move(attr));
        *ppTLibAttr = issued;
        return S_OK;
      },
      E_OUTOFMEMORY);
}

STDMETHODIMP_(void) TypeLib::ReleaseTLibAttr(TLIBATTR* pTLibAttr) {
  std::lock_guard lock(mutex_);
  attrs_.erase(pTLibAttr);
}

STDMETHODIMP TypeLib::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp) *ppTComp = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TypeLib::GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                       BSTR* pBstrHelpFile) {
  if (index != -1 && (index < 0 || size_t(index) >= data_.types.size())) return TYPE_E_ELEMENTNOTFOUND;
  const TypeInfoData* type = index == -1 ? nullptr : &data_.types[size_t(index)];
  if (pBstrName) *pBstrName = ToBstr(type ? type->name : data_.name);
  if (pBstrDocString) *pBstrDocString = ToBstr(type ? type->help : data_.help);
  if (pdwHelpContext) *pdwHelpContext = type ? type->helpContext : data_.helpContext;
  if (pBstrHelpFile) *pBstrHelpFile = ToBstr(data_.helpFile);
  return S_OK;
}

STDMETHODIMP TypeLib::IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) {
  if (!szNameBuf || !pfName) return E_INVALIDARG;
  *pfName = FALSE;
  auto check = [&](const std::u16string& name) {
    // The first match wins: without the flag test, a later name differing only in case could
    // respell the buffer again.
    if (*pfName || !SameName(name, szNameBuf)) return;
    CopyCase(name, szNameBuf);
    *pfName = TRUE;
  };
  for (const TypeInfoData& type : data_.types) {
    check(type.name);
    for (const FuncData& f : type.funcs) {
      check(f.name);
      for (const ParamData& p : f.params)
        if (p.name) check(*p.name);
    }
    for (const VarData& v : type.vars) check(v.name);
  }
  return S_OK;
}

STDMETHODIMP TypeLib::FindName(LPOLESTR szNameBuf, ULONG, ITypeInfo** ppTInfo, MEMBERID* rgMemId, USHORT* pcFound) {
  if (!szNameBuf || !ppTInfo || !rgMemId || !pcFound) return E_INVALIDARG;
  USHORT wanted = *pcFound;
  USHORT found = 0;
  auto add = [&](UINT index, const std::u16string& name, MEMBERID memid) {
    if (found >= wanted || !SameName(name, szNameBuf)) return;
    if (found == 0) CopyCase(name, szNameBuf);
    ppTInfo[found] = View(index, false);
    ppTInfo[found]->AddRef();
    rgMemId[found] = memid;
    ++found;
  };
  for (UINT i = 0; i < data_.types.size(); ++i) {
    const TypeInfoData& type = data_.types[i];
    add(i, type.name, MEMBERID_NIL);
    for (const FuncData& f : type.funcs) add(i, f.name, f.memid);
    for (const VarData& v : type.vars) add(i, v.name, v.memid);
  }
  *pcFound = found;
  return S_OK;
}

HRESULT TypeLib::ResolveImport(HREFTYPE href, ITypeInfo** out) {
  *out = nullptr;
  auto ref = data_.imports.find(href);
  if (ref == data_.imports.end()) return TYPE_E_ELEMENTNOTFOUND;
  const ImportFileData& file = data_.importFiles[ref->second.file];
  ITypeLib* lib = nullptr;
  {
    // Held across the load so that two threads can't both load the same file and lose a reference.
    std::lock_guard lock(mutex_);
    lib = imported_[ref->second.file];
    if (!lib) {
      HRESULT hr;
      if (file.libid == kStdOle2Libid && file.majorVersion == 2) {
        size_t size = 0;
        const uint8_t* image = StdOle2Image(&size);
        hr = LoadTypeLibFromImage(image, size, &lib);
      } else {
        hr = LoadRegTypeLib(file.libid, file.majorVersion, file.minorVersion, file.lcid, &lib);
        // The registered library is tried first, then the recorded file name, without registering
        // it.
        if (FAILED(hr)) {
          std::u16string name = file.fileName;
          hr = LoadTypeLibEx(name.c_str(), REGKIND_NONE, &lib);
        }
      }
      // Nothing is cached on failure, so the next call tries the load again.
      if (FAILED(hr)) return TYPE_E_CANTLOADLIBRARY;
      imported_[ref->second.file] = lib;
    }
  }
  // Runs outside the lock; lib stays valid because imported_ keeps its reference until the
  // destructor.
  if (ref->second.byGuid) return lib->GetTypeInfoOfGuid(ref->second.guid, out);
  return lib->GetTypeInfo(ref->second.index, out);
}

}  // namespace quenbrook::typelib
