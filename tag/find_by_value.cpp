// FindFrameString and FindFrameINT32: the document's searches by field value, creating the
// frame for CreateNewIfNotFound exactly VARIANT_TRUE (id3/find_by_value.cpp). A value the
// new frame's field cannot hold answers E_INVALIDARG.
#include "common/text_conversion.h"
#include "tag/vellum_tag.h"

STDMETHODIMP CVellumTag::FindFrameString(eID3FrameTypes FrameID, eID3FieldTypes FieldType, BSTR FindString,
                                         VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) {
  return AnswerGet(pVal, nullptr, [&] {
    std::optional<OleString> text;
    if (FindString != nullptr) text = BstrText(FindString);
    return m_document.FindByText(FrameID, FieldType, text, CreateNewIfNotFound == VARIANT_TRUE);
  });
}

STDMETHODIMP CVellumTag::FindFrameINT32(eID3FrameTypes FrameID, eID3FieldTypes FieldType, LONG FindVal,
                                        VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) {
  return AnswerGet(pVal, nullptr, [&] {
    return m_document.FindByNumber(FrameID, FieldType, static_cast<uint32_t>(FindVal),
                                   CreateNewIfNotFound == VARIANT_TRUE);
  });
}
