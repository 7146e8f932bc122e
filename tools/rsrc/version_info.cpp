/*
 * Serializes version details from the leaves up: a child is finished bytes before its parent
 * copies it in, so its length is already known. Alignment is measured from a node's own start, and
 * stays right after nesting because parents place children on 4-byte boundaries.
 */
#include "version_info.h"

#include <cstdio>

namespace {

void Word(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}
void Dword(Bytes& out, uint32_t value) {
  Word(out, value & 0xFFFF);
  Word(out, value >> 16);
}
void Align4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// One node: length, value length, type (1 text, 0 binary), key, value, children, each part
// starting on a 4-byte boundary. The length covers the node without trailing padding.
Bytes Node(const std::string& key, const Bytes& value, uint16_t valueLength, bool text,
           const std::vector<Bytes>& children = {}) {
  Bytes out;
  // Holds the place of the length, filled in once the children are appended.
  Word(out, 0);
  Word(out, valueLength);
  Word(out, text ? 1 : 0);
  AppendUtf16(out, Utf16(key));
  Word(out, 0);
  Align4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    // Padding goes before a child, so it counts in this node's length but not in the previous
    // child's.
    Align4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  // The length field has 16 bits; a larger node would wrap.
  if (out.size() > 0xFFFF) throw ResourceError("version resource too large");
  out[0] = static_cast<uint8_t>(out.size() & 0xFF);
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

uint32_t High(const uint16_t v[4]) { return (uint32_t{v[0]} << 16) | v[1]; }
uint32_t Low(const uint16_t v[4]) { return (uint32_t{v[2]} << 16) | v[3]; }

}  // namespace

Bytes VersionResource(const VersionInfo& info) {
  Bytes fixed;
  Dword(fixed, 0xFEEF04BD);  // signature
  Dword(fixed, 0x00010000);  // structure version
  Dword(fixed, High(info.fileVersion));
  Dword(fixed, Low(info.fileVersion));
  Dword(fixed, High(info.productVersion));
  Dword(fixed, Low(info.productVersion));
  Dword(fixed, 0x3F);        // flags mask
  Dword(fixed, 0);           // flags
  Dword(fixed, 0x00040004);  // VOS_NT_WINDOWS32
  Dword(fixed, info.fileType);
  Dword(fixed, 0);  // subtype
  Dword(fixed, 0);  // date
  Dword(fixed, 0);

  std::vector<Bytes> strings;
  for (const auto& [name, text] : info.values) {
    std::u16string wide = Utf16(text);
    Bytes value;
    AppendUtf16(value, wide);
    Word(value, 0);
    // Text lengths count UTF-16 units with the terminator, not bytes: "1.0" gives 4 for 8 bytes. A
    // count too large for the cast also makes Node throw.
    strings.push_back(Node(name, value, static_cast<uint16_t>(wide.size() + 1), true));
  }
  // Eight hex digits and a terminator: language 0x0409 with code page 1200 gives "040904B0".
  char tableKey[9];
  std::snprintf(tableKey, sizeof tableKey, "%04X%04X", info.language, info.codePage);
  Bytes table = Node(tableKey, {}, 0, true, strings);
  Bytes stringInfo = Node("StringFileInfo", {}, 0, true, {table});
  Bytes translation;
  Word(translation, info.language);
  Word(translation, info.codePage);
  // Binary values are measured in bytes, here 4.
  Bytes var = Node("Translation", translation, static_cast<uint16_t>(translation.size()), false);
  Bytes varInfo = Node("VarFileInfo", {}, 0, true, {var});
  return Node("VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false, {stringInfo, varInfo});
}
