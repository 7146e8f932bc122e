// GUIDs as text: the braced form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case when
// written, either case when read.
#include <objbase.h>

#include <optional>

namespace {

constexpr int kBracedLength = 38;  // without the NUL

// Offsets of the 16 bytes' two hex digits each within the braced text, in GUID order.
constexpr int kDigitOffsets[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
constexpr int kDashOffsets[4] = {9, 14, 19, 24};

void Bytes(REFGUID guid, uint8_t (&bytes)[16]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(guid.Data1 >> (24 - 8 * i));
  bytes[4] = static_cast<uint8_t>(guid.Data2 >> 8);
  bytes[5] = static_cast<uint8_t>(guid.Data2);
  bytes[6] = static_cast<uint8_t>(guid.Data3 >> 8);
  bytes[7] = static_cast<uint8_t>(guid.Data3);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
}

GUID FromBytes(const uint8_t (&bytes)[16]) {
  GUID guid{};
  for (int i = 0; i < 4; ++i) guid.Data1 = (guid.Data1 << 8) | bytes[i];
  guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

void Format(REFGUID guid, OLECHAR* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  uint8_t bytes[16];
  Bytes(guid, bytes);
  out[0] = u'{';
  for (int offset : kDashOffsets) out[offset] = u'-';
  for (int i = 0; i < 16; ++i) {
    out[kDigitOffsets[i]] = static_cast<OLECHAR>(kHex[bytes[i] >> 4]);
    out[kDigitOffsets[i] + 1] = static_cast<OLECHAR>(kHex[bytes[i] & 0xF]);
  }
  out[kBracedLength - 1] = u'}';
  out[kBracedLength] = 0;
}

int HexValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Exactly the braced form and nothing after it.
std::optional<GUID> Parse(LPCOLESTR text) {
  for (int i = 0; i < kBracedLength; ++i)
    if (text[i] == 0) return std::nullopt;  // never read past a short string's NUL
  if (text[0] != u'{' || text[kBracedLength - 1] != u'}' || text[kBracedLength] != 0) return std::nullopt;
  for (int offset : kDashOffsets)
    if (text[offset] != u'-') return std::nullopt;
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) {
    const int high = HexValue(text[kDigitOffsets[i]]), low = HexValue(text[kDigitOffsets[i] + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return FromBytes(bytes);
}

HRESULT AllocateText(REFGUID guid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((kBracedLength + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  Format(guid, *out);
  return S_OK;
}

}  // namespace

WINOLEAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < kBracedLength + 1) return 0;
  Format(rguid, lpsz);
  return kBracedLength + 1;
}

WINOLEAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return AllocateText(rclsid, lplpsz); }
WINOLEAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return AllocateText(rclsid, lplpsz); }

// A null string reads as CLSID_NULL. Text that does not start with a brace is taken for a
// ProgID, as documented; a malformed braced string is CO_E_CLASSSTRING.
WINOLEAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  if (!lpsz) return S_OK;
  if (lpsz[0] != u'{') return CLSIDFromProgID(lpsz, pclsid);
  const std::optional<GUID> guid = Parse(lpsz);
  if (!guid) return CO_E_CLASSSTRING;
  *pclsid = *guid;
  return S_OK;
}

// A null string reads as IID_NULL; anything but the braced form is E_INVALIDARG.
WINOLEAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  *lpiid = GUID_NULL;
  if (!lpsz) return S_OK;
  const std::optional<GUID> guid = Parse(lpsz);
  if (!guid) return E_INVALIDARG;
  *lpiid = *guid;
  return S_OK;
}
