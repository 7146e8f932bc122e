// The tag object: the automation members over one tag in a file (id3/tag_file.h: the
// linked file and its writes) and its document (id3/tag_document.h: the library tag and the
// rules of the properties); links it to a file and hands out its frames. Each member takes its arguments in, calls the
// document and answers its result or its failure report.
#pragma once
#include <qbplatform.h>
#include <atlcom.h>
#include <id3/tag.h>

#include <optional>
#include <string>
#include <type_traits>

#include "Quenbrook_h.h"
#include "common/member_guard.h"
#include "frame/document_failure_answer.h"
#include "id3/tag_file.h"

class CVellumTag : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CVellumTag, &CLSID_VellumTag>,
                   public ISupportErrorInfo,
                   public IDispatchImpl<IVellumTag2, &IID_IVellumTag2, &LIBID_QuenbrookLib>,
                   public IVellumSaveMode {
 public:
  CVellumTag();
  ~CVellumTag();

  // IVellumTag2 extends the documented IVellumTag: both answer the same object, and
  // IDispatch answers by IVellumTag2's type information, the documented members included.
  BEGIN_COM_MAP(CVellumTag)
  COM_INTERFACE_ENTRY_IID(IID_IVellumTag, IVellumTag)
  COM_INTERFACE_ENTRY_IID(IID_IVellumTag2, IVellumTag2)
  COM_INTERFACE_ENTRY2_IID(IID_IDispatch, IDispatch, IVellumTag2)
  COM_INTERFACE_ENTRY_IID(IID_ISupportErrorInfo, ISupportErrorInfo)
  COM_INTERFACE_ENTRY_IID(IID_IVellumSaveMode, IVellumSaveMode)
  END_COM_MAP()

  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

  STDMETHOD(Link)(BSTR FileName) override;
  STDMETHOD(Clear)() override;
  STDMETHOD(get_HasChanged)(VARIANT_BOOL* pVal) override;
  STDMETHOD(FindFrame)(eID3FrameTypes FrameID, VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) override;
  STDMETHOD(get_Count)(LONG* pVal) override;
  STDMETHOD(get_Item)(LONG FrameNum, IVellumFrame** pVal) override;
  STDMETHOD(SaveV1Tag)() override;
  STDMETHOD(StripV1Tag)() override;
  STDMETHOD(SaveV2Tag)() override;
  STDMETHOD(StripV2Tag)() override;
  STDMETHOD(get_Artist)(BSTR* pVal) override;
  STDMETHOD(put_Artist)(BSTR newVal) override;
  STDMETHOD(get_Album)(BSTR* pVal) override;
  STDMETHOD(put_Album)(BSTR newVal) override;
  STDMETHOD(get_Title)(BSTR* pVal) override;
  STDMETHOD(put_Title)(BSTR newVal) override;
  STDMETHOD(get_Comment)(BSTR* pVal) override;
  STDMETHOD(put_Comment)(BSTR newVal) override;
  STDMETHOD(get_Genre)(LONG* pVal) override;
  STDMETHOD(put_Genre)(LONG newVal) override;
  STDMETHOD(get_Year)(BSTR* pVal) override;
  STDMETHOD(put_Year)(BSTR newVal) override;
  STDMETHOD(get_Track)(LONG* pVal) override;
  STDMETHOD(put_Track)(LONG newVal) override;
  STDMETHOD(get_LastPlayed)(DATE* pVal) override;
  STDMETHOD(put_LastPlayed)(DATE newVal) override;
  STDMETHOD(get_HasV1Tag)(VARIANT_BOOL* pVal) override;
  STDMETHOD(get_HasV2Tag)(VARIANT_BOOL* pVal) override;
  STDMETHOD(get_HasLyrics)(VARIANT_BOOL* pVal) override;
  STDMETHOD(FindFrameString)(eID3FrameTypes FrameID, eID3FieldTypes FieldType, BSTR FindString,
                             VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) override;
  STDMETHOD(get_PlayCount)(BSTR EMailAddress, LONG* pVal) override;
  STDMETHOD(put_PlayCount)(BSTR EMailAddress, LONG newVal) override;
  STDMETHOD(get_Popularity)(BSTR EMailAddress, SHORT* pVal) override;
  STDMETHOD(put_Popularity)(BSTR EMailAddress, SHORT newVal) override;
  STDMETHOD(get_TagCreated)(DATE* pVal) override;
  STDMETHOD(put_TagCreated)(DATE newVal) override;
  STDMETHOD(get_PercentVolumeAdjust)(DOUBLE* pVal) override;
  STDMETHOD(put_PercentVolumeAdjust)(DOUBLE newVal) override;
  STDMETHOD(put_Padding)(VARIANT_BOOL newVal) override;
  STDMETHOD(put_UnSync)(VARIANT_BOOL newVal) override;
  STDMETHOD(get_VersionString)(BSTR* pVal) override;
  STDMETHOD(RemoveFrame)(eID3FrameTypes FrameID) override;
  STDMETHOD(RemoveFrameByNum)(LONG FrameNum) override;
  STDMETHOD(get__NewEnum)(IUnknown** pRetVal) override;
  STDMETHOD(FindFrameINT32)(eID3FrameTypes FrameID, eID3FieldTypes FieldType, LONG FindVal,
                            VARIANT_BOOL CreateNewIfNotFound, IVellumFrame** pVal) override;

  // IVellumTag2 and IVellumSaveMode, one setting (tag/tag_saving.cpp)
  STDMETHOD(get_DeferSaves)(VARIANT_BOOL* pVal) override;
  STDMETHOD(put_DeferSaves)(VARIANT_BOOL newVal) override;
  // IVellumTag2
  STDMETHOD(get_Linked)(VARIANT_BOOL* pVal) override;
  // (tag/tag_version.cpp)
  STDMETHOD(get_TagVersion)(LONG* pVal) override;
  STDMETHOD(put_TagVersion)(LONG newVal) override;
  // (tag/save_together.cpp)
  STDMETHOD(SaveTogether)(VARIANT Tags, VARIANT* pFailures) override;
  STDMETHOD(WriteTogether)(VARIANT Tags, eVellumTagWrites Write, VARIANT* pFailures) override;

 private:
  // The tag object behind `object` when it is one of this class's (held in `held`), or null.
  CVellumTag* TagOf(IUnknown* object, CComPtr<IVellumTag2>& held);
  // Makes the write `what` of this tag ready for a group; a failure of the ID3v1 record
  // itself (a text the ANSI code page cannot hold) is answered instead, with nothing to write.
  std::optional<DocumentFailure> PrepareWrite(eVellumTagWrites what, TagFile::PreparedWrite& write);
  // Writes the ID3v2 tag into the linked file, as every text property put does at once;
  // S_OK without a linked file. A failure has made its record already.
  HRESULT WriteLinkedTag();
  // S_OK, or the write-failure report saying why.
  HRESULT AnswerWrite(const WriteFailure& failure);
  // "The linked file could not be written: " and why.
  static std::string WriteFailureText(const std::string& why);
  // The failure of a write of the linked file: the tag's record saying why, and the
  // write-failure status.
  HRESULT ReportWriteFailure(const std::string& why);

  // A new frame object over a frame of this tag.
  IVellumFrame* MakeFrameObject(ID3_Frame* frame);
  HRESULT AnswerTagKind(bool TagKinds::*kind, VARIANT_BOOL* pVal);

  // ---- Answers of the document's operations (tag/document_answers.cpp) -----------------
  // A get: `initial` in *pVal, then what `read` (one document call) gives: a value, a text
  // (a new BSTR, null for none), a frame (a new frame object, or none) or a DocumentResult
  // of one of them. `member` names the calling member for the failure trace.
  template <class Out, class Read>
  HRESULT AnswerGet(Out* pVal, std::type_identity_t<Out> initial, Read&& read,
                    const char* member = __builtin_FUNCTION()) {
    if (pVal == nullptr) return E_POINTER;
    *pVal = initial;
    return GuardedMember(
        kTagReport, [&] { return Answer(read(), pVal); }, member);
  }
  // A put: what `change` (one document call) gives, a PutResult or a ChangeFailure.
  template <class Change>
  HRESULT AnswerPut(Change&& change, const char* member = __builtin_FUNCTION()) {
    return GuardedMember(
        kTagReport, [&] { return Settle(change()); }, member);
  }
  template <class Value, class Out>
  HRESULT Answer(const Value& value, Out* pVal) {
    *pVal = value;
    return S_OK;
  }
  template <class Value, class Out>
  HRESULT Answer(const DocumentResult<Value>& result, Out* pVal) {
    return result.Succeeded() ? Answer(result.Get(), pVal) : AnswerDocumentFailure(kTagReport, result.Failure());
  }
  HRESULT Answer(const std::optional<OleString>& text, BSTR* pVal);
  HRESULT Answer(ID3_Frame* frame, IVellumFrame** pVal);
  // A property put that changed the tag writes the linked file at once, unless saves are
  // deferred (a failed write has made its record).
  HRESULT Settle(const PutResult& put);
  HRESULT Settle(const ChangeFailure& failure);

  // The 8-bit form of the last linked file name, in the ANSI code page of the caller, and
  // whether it converts back to the name given (no character became a default character).
  std::string m_linkedFileName;
  bool m_linkedNameExact = false;
  // The linked file's record (saves report its absence) and its writes, and the document
  // with the library tag, which the members of the properties work on.
  TagFile m_tagFile;
  TagDocument& m_document = m_tagFile.Document();
  // While set, the text, track and genre puts change the tag in memory only and the host
  // saves once with SaveV2Tag. A setting of the host's: Clear and Link keep it.
  bool m_deferSaves = false;
};
