// The tag object: the automation members over one ID3 document (id3/tag_document.h),
// which owns the library tag; links it to a file and hands out its frames.
#pragma once
#include <qbplatform.h>
#include <atlcom.h>
#include <id3/tag.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Quenbrook_h.h"
#include "id3/tag_document.h"

class CVellumTag : public CComObjectRootEx<CComSingleThreadModel>,
                   public CComCoClass<CVellumTag, &CLSID_VellumTag>,
                   public ISupportErrorInfo,
                   public IDispatchImpl<IVellumTag, &IID_IVellumTag, &LIBID_QuenbrookLib>,
                   public IVellumSaveMode {
 public:
  CVellumTag();
  ~CVellumTag();

  BEGIN_COM_MAP(CVellumTag)
  COM_INTERFACE_ENTRY_IID(IID_IVellumTag, IVellumTag)
  COM_INTERFACE_ENTRY2_IID(IID_IDispatch, IDispatch, IVellumTag)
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

  // IVellumSaveMode (tag/tag_saving.cpp)
  STDMETHOD(get_DeferSaves)(VARIANT_BOOL* pVal) override;
  STDMETHOD(put_DeferSaves)(VARIANT_BOOL newVal) override;

 private:
  // Writes the ID3v2 tag into the linked file, as every text property put does at once;
  // S_OK without a linked file. A failure has made its record already.
  HRESULT WriteLinkedTag();
  // S_OK, or the write-failure report saying why.
  HRESULT AnswerWrite(const WriteFailure& failure);
  // The failure of a write of the linked file: the tag's record saying why, and the
  // write-failure status.
  HRESULT ReportWriteFailure(const std::string& why);

  // A new frame object over a frame of this tag.
  IVellumFrame* MakeFrameObject(ID3_Frame* frame);
  HRESULT AnswerTagKind(bool TagKinds::*kind, VARIANT_BOOL* pVal);

  // The shared reader and writer of one frame's text (tag/frame_text.cpp).
  // The text of the frame the tag's search finds next among TextFrames(frameId) (one search);
  // nullopt when none is found or it has no text field, which is S_OK. A failure has
  // made its record.
  HRESULT GetFrameText(ID3_FrameID frameId, std::optional<OleString>& text);
  // One GetFrameText per entry until one gives a text (an empty text included), else null.
  // Fails only when a read failed and no text was found.
  HRESULT FirstFrameText(std::span<const ID3_FrameID> searches, BSTR* pVal);
  // A new BSTR for the text (null for nullopt) in *pVal.
  static HRESULT TextResult(const std::optional<OleString>& text, BSTR* pVal);
  // Replaces the frame the search finds with `frameId` (or adds one) by a new frame
  // holding U+FEFF and the text as UTF-16, then writes the linked file. A null or empty
  // text leaves a frame holding just U+FEFF.
  HRESULT SetFrameText(ID3_FrameID frameId, const OLECHAR* text);
  // The frames the text reader and writer of `frameId` search: those of the ID; for
  // comments only those without a description when the tag holds one.
  FrameSearch::Match TextFrames(ID3_FrameID frameId);
  // Makes the frame that replaces `old` (null when the search found none).
  using FrameBuild = std::function<std::unique_ptr<ID3_Frame>(const ID3_Frame* old)>;
  // Replaces the frame the search of TextFrames(frameId) finds by the frame `build` makes,
  // in its place in the frame order (appended when none is found), then writes the linked
  // file. `putMark`: the new frame's text begins with the U+FEFF of the text properties.
  HRESULT ReplaceFrame(ID3_FrameID frameId, const FrameBuild& build, bool putMark);

  // ---- Searches by field value, play counts and ratings, dated values --------------------
  // (tag/find_by_value.cpp, tag/counters.cpp, tag/dated_values.cpp)
  // Sets a new frame's field to the value searched for: S_OK, E_INVALIDARG when the value
  // cannot be stored there, any other failure for the failure report.
  using FieldStore = std::function<HRESULT(ID3_Frame&)>;
  // The next frame of `frameId` that `matches`, else (create exactly VARIANT_TRUE) a new one
  // filled by `store` and attached; hands out a frame object or none.
  HRESULT FindByValue(eID3FrameTypes frameId, const FrameSearch::Match& matches, const FieldStore& store,
                      VARIANT_BOOL create, IVellumFrame** pVal);
  // The POPM whose e-mail field holds `address` (ISO-8859-1 bytes), or null.
  ID3_Frame* FindPopularimeter(const std::string& address);
  // That POPM, attached first (rating and counter 0) when there is none.
  ID3_Frame& PopularimeterFor(const std::string& address);
  // The number a TXXX with the 8-bit description `description` holds; 0 when none.
  HRESULT GetStoredNumber(const char* description, double fallback, double* pVal);
  HRESULT PutStoredNumber(const char* description, double value);
  // ---- end of searches by field value -------------------------------------------------

  // The 8-bit form of the last linked file name, in the ANSI code page of the caller, and
  // whether it converts back to the name given (no character became a default character).
  std::string m_linkedFileName;
  bool m_linkedNameExact = false;
  // Whether Link was given a name: saves then write the file or report why they could not.
  bool m_linked = false;
  // The library tag, the linked file's record (saves report its absence) and the rest of
  // the document.
  TagDocument m_document;
  // While set, the text, track and genre puts change the tag in memory only and the host
  // saves once with SaveV2Tag. A setting of the host's: Clear and Link keep it.
  bool m_deferSaves = false;
};
