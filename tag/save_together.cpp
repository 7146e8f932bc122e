// Writes of many tags together (IVellumTag2.WriteTogether, and SaveTogether for the ID3v2
// saves): their tag files are written in one group (TagFile::WriteTogether), whose writes
// share their flushes, and each tag's answer comes only once every write of the group is
// durable.
#include <algorithm>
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
      SafeArrayGetDim(V_ARRAY(&given)) != 1 ||
      (element != VT_VARIANT && element != VT_DISPATCH && element != VT_UNKNOWN))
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
  return WriteTogether(Tags, VELLUM_SAVE_V2_TAG, pFailures);
}

STDMETHODIMP CVellumTag::WriteTogether(VARIANT Tags, eVellumTagWrites Write, VARIANT* pFailures) {
  if (pFailures == nullptr) return E_POINTER;
  VariantInit(pFailures);
  return GuardedMember(kTagReport, [&] {
    if (Write < VELLUM_SAVE_V2_TAG || Write > VELLUM_SAVE_V2_AND_V1_TAGS)
      return ReportRefusal(kTagReport, "Write is not one of the writes of eVellumTagWrites");
    std::vector<IUnknown*> objects;
    if (!ObjectsOf(Tags, objects)) return ReportRefusal(kTagReport, "Tags is not an array of tag objects");
    std::vector<CComPtr<IVellumTag2>> held(objects.size());
    std::vector<CVellumTag*> tags;
    for (size_t i = 0; i < objects.size(); ++i) {
      CVellumTag* tag = TagOf(objects[i], held[i]);
      if (tag == nullptr) return ReportRefusal(kTagReport, "Tags holds an object that is not a tag of this server");
      if (std::find(tags.begin(), tags.end(), tag) != tags.end())
        return ReportRefusal(kTagReport, "Tags holds a tag twice");
      tags.push_back(tag);
    }
    // Each answer is Empty for a tag written (or with nothing to write), else the text of
    // why not: the record of its properties refused, or the write failed.
    std::vector<std::optional<std::string>> texts(tags.size());
    std::vector<TagFile::PreparedWrite> prepared(tags.size());
    std::vector<TagFile::PreparedWrite*> writes;
    std::vector<size_t> writing;
    for (size_t i = 0; i < tags.size(); ++i) {
      if (std::optional<DocumentFailure> refused = tags[i]->PrepareWrite(Write, prepared[i])) {
        texts[i] = refused->reason;
        continue;
      }
      writes.push_back(&prepared[i]);
      writing.push_back(i);
    }
    const std::vector<WriteFailure> failures = TagFile::WriteTogether(writes);
    for (size_t k = 0; k < writing.size(); ++k)
      if (failures[k]) texts[writing[k]] = WriteFailureText(*failures[k]);
    SAFEARRAY* answers = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(texts.size()));
    if (answers == nullptr) return E_OUTOFMEMORY;
    void* data = nullptr;
    SafeArrayAccessData(answers, &data);
    auto* items = static_cast<VARIANT*>(data);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (!texts[i]) continue;
      V_VT(&items[i]) = VT_BSTR;
      V_BSTR(&items[i]) = AllocBstr(AnsiToWide(texts[i]->c_str()));
    }
    SafeArrayUnaccessData(answers);
    V_VT(pFailures) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(pFailures) = answers;
    return S_OK;
  });
}
