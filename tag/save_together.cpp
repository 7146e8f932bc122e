// Saves of many tags together (IVellumTag2.SaveTogether): their tag files are saved in one
// group (TagFile::SaveV2Together), whose writes in place share their flushes, and each
// tag's answer comes only once every write of the group is durable.
#include <vector>

#include "common/error_report.h"
#include "common/text_conversion.h"
#include "id3/ansi_text.h"
#include "tag/vellum_tag.h"

namespace {
// The elements of `tags`: an array of objects (of VARIANTs holding objects, as scripts
// pass them, or of IDispatch or IUnknown pointers); false for anything else.
bool ObjectsOf(const VARIANT& tags, std::vector<IUnknown*>& objects) {
  const VARIANT& given = V_VT(&tags) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&tags) ? *V_VARIANTREF(&tags) : tags;
  const VARTYPE element = static_cast<VARTYPE>(V_VT(&given) & ~VT_ARRAY);
  if ((V_VT(&given) & VT_ARRAY) == 0 || (V_VT(&given) & VT_BYREF) != 0 || V_ARRAY(&given) == nullptr ||
      SafeArrayGetDim(V_ARRAY(&given)) != 1 || (element != VT_VARIANT && element != VT_DISPATCH && element != VT_UNKNOWN))
    return false;
  const ULONG count = V_ARRAY(&given)->rgsabound[0].cElements;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(V_ARRAY(&given), &data))) return false;
  bool all = true;
  for (ULONG i = 0; i < count && all; ++i) {
    IUnknown* object = nullptr;
    if (element == VT_VARIANT) {
      const VARIANT& item = static_cast<const VARIANT*>(data)[i];
      if (V_VT(&item) == VT_DISPATCH || V_VT(&item) == VT_UNKNOWN) object = V_UNKNOWN(&item);
    } else {
      object = static_cast<IUnknown* const*>(data)[i];
    }
    all = object != nullptr;
    objects.push_back(object);
  }
  SafeArrayUnaccessData(V_ARRAY(&given));
  return all;
}
}  // namespace

// Another object is one of this server's tags when its IVellumTag2 is this class's: the
// same v-table. Anything else (another server's object, an aggregate) is refused, never cast.
CVellumTag* CVellumTag::TagOf(IUnknown* object, CComPtr<IVellumTag2>& held) {
  if (FAILED(object->QueryInterface(IID_IVellumTag2, reinterpret_cast<void**>(&held))) || !held) return nullptr;
  IVellumTag2* own = this;
  if (*reinterpret_cast<void* const*>(held.p) != *reinterpret_cast<void* const*>(own)) return nullptr;
  return static_cast<CVellumTag*>(held.p);
}

STDMETHODIMP CVellumTag::SaveTogether(VARIANT Tags, VARIANT* pFailures) {
  if (pFailures == nullptr) return E_POINTER;
  VariantInit(pFailures);
  return GuardedMember(kTagReport, [&] {
    std::vector<IUnknown*> objects;
    if (!ObjectsOf(Tags, objects)) return ReportRefusal(kTagReport, "Tags is not an array of tag objects");
    std::vector<CComPtr<IVellumTag2>> held(objects.size());
    std::vector<TagFile*> saves;
    for (size_t i = 0; i < objects.size(); ++i) {
      CVellumTag* tag = TagOf(objects[i], held[i]);
      if (tag == nullptr) return ReportRefusal(kTagReport, "Tags holds an object that is not a tag of this server");
      for (const TagFile* save : saves)
        if (save == &tag->m_tagFile) return ReportRefusal(kTagReport, "Tags holds a tag twice");
      saves.push_back(&tag->m_tagFile);
    }
    const std::vector<WriteFailure> failures = TagFile::SaveV2Together(saves);
    // Empty for a tag saved (or with nothing to save), else the text of why it was not.
    SAFEARRAY* answers = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(failures.size()));
    if (answers == nullptr) return E_OUTOFMEMORY;
    void* data = nullptr;
    SafeArrayAccessData(answers, &data);
    auto* items = static_cast<VARIANT*>(data);
    for (size_t i = 0; i < failures.size(); ++i) {
      if (!failures[i]) continue;
      const std::string text = WriteFailureText(*failures[i]);
      V_VT(&items[i]) = VT_BSTR;
      V_BSTR(&items[i]) = AllocBstr(AnsiToWide(text.c_str()));
    }
    SafeArrayUnaccessData(answers);
    V_VT(pFailures) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(pFailures) = answers;
    return S_OK;
  });
}
