/*
 * Answers these properties and searches without touching the tag: no method here reads or changes
 * the object's state. Results are cleared before the return because a caller may look at them
 * despite the failure; a null result pointer is skipped, so it too gets E_NOTIMPL rather than
 * E_POINTER. The puts ignore their value, whatever it is.
 */
#include "tag/vellum_tag.h"

// Members whose behaviour lands with the searches work; until then they answer E_NOTIMPL
// and set their results to the empty value.

STDMETHODIMP CVellumTag::get_LastPlayed(DATE* pVal) {
  if (pVal != nullptr) *pVal = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::put_LastPlayed(DATE newVal) {
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::FindFrameString(eID3FrameTypes FrameID, eID3FieldTypes FieldType, BSTR FindString, VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) {
  // Null keeps a caller from releasing an uninitialised pointer; no frame is created even when
  // CreateNewIfNotFound is VARIANT_TRUE.
  if (pVal != nullptr) *pVal = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::get_PlayCount(BSTR EMailAddress, LONG* pVal) {
  if (pVal != nullptr) *pVal = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::put_PlayCount(BSTR EMailAddress, LONG newVal) {
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::get_Popularity(BSTR EMailAddress, SHORT* pVal) {
  if (pVal != nullptr) *pVal = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::put_Popularity(BSTR EMailAddress, SHORT newVal) {
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::get_TagCreated(DATE* pVal) {
  if (pVal != nullptr) *pVal = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::put_TagCreated(DATE newVal) {
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::get_PercentVolumeAdjust(DOUBLE* pVal) {
  if (pVal != nullptr) *pVal = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::put_PercentVolumeAdjust(DOUBLE newVal) {
  return E_NOTIMPL;
}

STDMETHODIMP CVellumTag::FindFrameINT32(eID3FrameTypes FrameID, eID3FieldTypes FieldType, LONG FindVal, VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) {
  if (pVal != nullptr) *pVal = nullptr;
  return E_NOTIMPL;
}
