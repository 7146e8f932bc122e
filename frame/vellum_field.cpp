#include "frame/vellum_field.h"

#include <qbplatform.h>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "frame/document_failure_answer.h"
#include "io/file_names.h"
#include "id3/library_text.h"
#include "common/member_guard.h"
#include "common/text_conversion.h"
#include "id3/ansi_text.h"
#include "id3/field_numbers.h"
#include "id3/field_text_put.h"
#include "io/whole_file_reader.h"
#include "io/file_writer.h"

namespace {
// Files larger than this are not taken into a field.
constexpr size_t kMaxDataFileSize = 256u * 1024u * 1024u;

// A failed write of a data file: the field's record saying why, with the status every
// failed write of a file answers.
HRESULT ReportDataFileFailure(const WriteResult& result) {
  const std::string text =
      std::string("The data file could not be written: ") + WriteFailureText(result, WrittenFile::ByName);
  return ReportError(*kFieldReport.clsid, text.c_str(), *kFieldReport.iid, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
}

bool IsWide(ID3_TextEnc encoding) { return encoding == ID3TE_UTF16 || encoding == ID3TE_UTF16BE; }

// Item `number` of a text field as wide text; null when 8-bit text has no wide form.
std::optional<OleString> ReadTextItem(const ID3_Field& field, long number) {
  if (field.GetType() != ID3FTY_TEXTSTRING) return OleString();
  if (IsWide(field.GetEncoding())) return UnicodeTextItem(ReadUnicodeField(field), number);
  return AnsiToWide(TextItem(ReadAnsiField(field), number).c_str());
}

// The array of a VARIANT that is exactly a one-dimensional array of bytes, else null.
SAFEARRAY* ByteArrayOf(const VARIANT& value) {
  if (V_VT(&value) != (VT_ARRAY | VT_UI1) || V_ARRAY(&value) == nullptr) return nullptr;
  SAFEARRAY* array = V_ARRAY(&value);
  if (SafeArrayGetDim(array) != 1) return nullptr;
  VARTYPE type = VT_EMPTY;
  if (SUCCEEDED(SafeArrayGetVartype(array, &type))) return type == VT_UI1 ? array : nullptr;
  // Arrays made without an element type: plain one-byte elements only.
  constexpr USHORT kTypedElements =
      FADF_RECORD | FADF_HAVEIID | FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;
  if ((array->fFeatures & kTypedElements) != 0 || SafeArrayGetElemsize(array) != 1) return nullptr;
  return array;
}

// Keeps an array's data locked while the library copies it.
class ArrayData {
 public:
  explicit ArrayData(SAFEARRAY* array) : m_array(array) {
    if (FAILED(SafeArrayAccessData(array, &m_data))) {
      m_array = nullptr;
      m_data = nullptr;
    }
  }
  ~ArrayData() {
    if (m_array != nullptr) SafeArrayUnaccessData(m_array);
  }
  ArrayData(const ArrayData&) = delete;
  ArrayData& operator=(const ArrayData&) = delete;
  const uchar* Bytes() const { return static_cast<const uchar*>(m_data); }

 private:
  SAFEARRAY* m_array;
  void* m_data = nullptr;
};
}  // namespace

IVellumField* CreateFieldObject(IVellumFrame* owner, ID3_Frame& frame, ID3_Field* field, FrameLifeRef life,
                                uint64_t generation) {
  CComObject<CVellumField>* object = nullptr;
  if (FAILED(CComObject<CVellumField>::CreateInstance(&object))) throw std::bad_alloc();
  object->Attach(owner, frame, field, std::move(life), generation);
  return object;
}

void CVellumField::Attach(IVellumFrame* owner, ID3_Frame& frame, ID3_Field* field, FrameLifeRef life,
                          uint64_t generation) noexcept {
  m_owner = owner;
  m_frame = &frame;
  m_field = field;
  m_life = std::move(life);
  m_generation = generation;
}

ID3_Field& CVellumField::LiveField() const {
  if (m_field == nullptr || !m_life || !m_life->alive || m_life->fieldGeneration != m_generation)
    throw MemberFailure("a field object without a live library field");
  return *m_field;
}

STDMETHODIMP CVellumField::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IVellumField) ? S_OK : S_FALSE;
}

STDMETHODIMP CVellumField::get_Text(LONG ItemNum, BSTR* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = nullptr;
  return GuardedMember(kFieldReport, [&] {
    std::optional<OleString> text = ReadTextItem(LiveField(), ItemNum);
    BSTR result = AllocBstr(text);
    if (text && result == nullptr) throw std::bad_alloc();
    *pVal = result;
    return S_OK;
  });
}

// Item 1 replaces every item of the field, a later one that item (id3/field_text_put.h);
// a text an 8-bit field cannot hold switches it to UTF-16 rather than lose characters.
STDMETHODIMP CVellumField::put_Text(LONG ItemNum, BSTR newVal) {
  return GuardedMember(kFieldReport, [&] {
    ID3_Field& field = LiveField();
    if (newVal == nullptr || field.GetType() != ID3FTY_TEXTSTRING) return S_OK;
    const OleString text(newVal, static_cast<size_t>(lstrlenW(newVal)));
    if (ChangeFailure failure = PutTextItem(*m_frame, field, ItemNum, text))
      return AnswerDocumentFailure(kFieldReport, *failure);
    return S_OK;
  });
}

// The library's 32-bit value as the same bit pattern: 2^31 and above read negative.
STDMETHODIMP CVellumField::get_Long(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = 0;
  return GuardedMember(kFieldReport, [&] {
    ID3_Field& field = LiveField();
    if (field.GetType() == ID3FTY_INTEGER) *pVal = static_cast<LONG>(field.Get());
    return S_OK;
  });
}

// The same bit pattern, refused when the field's bytes cannot hold it.
STDMETHODIMP CVellumField::put_Long(LONG newVal) {
  return GuardedMember(kFieldReport, [&] {
    ID3_Field& field = LiveField();
    if (field.GetType() != ID3FTY_INTEGER) return S_OK;
    if (const char* why = IntegerFieldRefusal(field, newVal)) return ReportRefusal(kFieldReport, why);
    field.Set(static_cast<uint32>(newVal));
    return S_OK;
  });
}

STDMETHODIMP CVellumField::Clear() {
  return GuardedMember(kFieldReport, [&] {
    LiveField().Clear();
    return S_OK;
  });
}

STDMETHODIMP CVellumField::get_NumTextItems(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = 0;
  return GuardedMember(kFieldReport, [&] {
    // Counted as Text reads them: the library counts the values of a text parsed from a
    // file as one item.
    const ID3_Field& field = LiveField();
    if (field.GetType() != ID3FTY_TEXTSTRING) {
      *pVal = static_cast<LONG>(field.GetNumTextItems());
      return S_OK;
    }
    *pVal =
        IsWide(field.GetEncoding()) ? CountTextItems(ReadUnicodeField(field)) : CountTextItems(ReadAnsiField(field));
    return S_OK;
  });
}

STDMETHODIMP CVellumField::get_Binary(VARIANT* pVal) {
  if (pVal == nullptr) return E_POINTER;
  V_VT(pVal) = VT_NULL;
  return GuardedMember(kFieldReport, [&] {
    ID3_Field& field = LiveField();
    const uchar* data = field.GetRawBinary();
    if (data == nullptr) return E_FAIL;  // not a binary field
    size_t size = field.BinSize();
    if (size > ULONG_MAX) return E_OUTOFMEMORY;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
    if (array == nullptr) return E_OUTOFMEMORY;
    void* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(array, &bytes))) {
      SafeArrayDestroy(array);
      return E_OUTOFMEMORY;
    }
    if (size > 0) std::memcpy(bytes, data, size);
    SafeArrayUnaccessData(array);
    V_VT(pVal) = VT_ARRAY | VT_UI1;
    V_ARRAY(pVal) = array;
    return S_OK;
  });
}

// Any lower bound is taken; an empty array changes nothing.
STDMETHODIMP CVellumField::put_Binary(VARIANT newVal) {
  return GuardedMember(kFieldReport, [&] {
    ID3_Field& field = LiveField();
    SAFEARRAY* array = ByteArrayOf(newVal);
    if (array == nullptr) return E_INVALIDARG;
    if (field.GetType() != ID3FTY_BINARY) return S_OK;
    ULONG count = array->rgsabound[0].cElements;
    ArrayData data(array);
    if (data.Bytes() != nullptr && count > 0) field.Set(data.Bytes(), count);
    return S_OK;
  });
}

STDMETHODIMP CVellumField::CopyDataToFile(BSTR FileName) {
  return GuardedMember(kFieldReport, [&] {
    ID3_Field& field = LiveField();
    const uchar* data = field.GetRawBinary();
    size_t size = field.BinSize();
    if (field.GetType() != ID3FTY_BINARY || data == nullptr || size == 0) return S_OK;
    std::optional<std::string> path = NativeFileName(FileName);
    if (!path) return ReportFailure(kFieldReport);
    WriteResult result = WriteWholeFile(*path, data, size);
    if (!result.Succeeded()) return ReportDataFileFailure(result);
    return S_OK;
  });
}

// A file that cannot be read leaves the field as it was.
STDMETHODIMP CVellumField::CopyDataFromFile(BSTR FileName) {
  return GuardedMember(kFieldReport, [&] {
    ID3_Field& field = LiveField();
    if (field.GetType() != ID3FTY_BINARY) return S_OK;
    std::optional<std::string> path = NativeFileName(FileName);
    if (!path) return S_OK;
    std::vector<uint8_t> bytes;
    switch (ReadWholeFile(*path, kMaxDataFileSize, bytes)) {
      case FileReadOutcome::Unreadable: return S_OK;
      case FileReadOutcome::TooLarge: return ReportFailure(kFieldReport);
      case FileReadOutcome::Read: break;
    }
    if (!bytes.empty()) field.Set(bytes.data(), bytes.size());
    return S_OK;
  });
}
