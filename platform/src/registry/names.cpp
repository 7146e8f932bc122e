/*
 * Turns UTF-16 key paths into the pairs of UTF-8 text and folded text that names are stored and
 * compared by, and converts stored text back. A path is cut at its backslashes, and each component
 * is folded one code unit at a time before both forms are encoded. The functions share only the
 * constant fold table, so they can run on several threads at once.
 */
#include "names.h"

namespace quenbrook::registry {

std::string toUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
      // surrogate without its partner skips this and takes the three-byte branch below, so D800
      // becomes ED A0 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string fromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Stays U+FFFD when the byte cannot start a sequence, such as a lone continuation byte.
    uint32_t c = 0xFFFD;
    size_t extra = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, extra = 3;
    }
    ++i;
    for (size_t k = 0; k < extra; ++k, ++i) {
      // The byte that breaks a sequence is not consumed, so it is decoded again as a start: C3 41
      // gives U+FFFD and then A.
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  return out;
}

namespace {

// A run of code points that fold by a fixed offset; `stride` 2 covers alternating
// upper/lower pairs, where only the first of each pair folds.
struct FoldRange {
  char16_t first, last;
  int16_t delta;
  uint8_t stride;
};

// The ranges do not overlap, so their order does not matter. With stride 2, 0x0100 folds to 0x0101
// while 0x0101 is left alone. Folded text already in a store does not follow a change made here,
// so names written earlier could stop matching.
constexpr FoldRange kFoldRanges[] = {
    {0x0041, 0x005A, 32, 1}, {0x00C0, 0x00D6, 32, 1},   {0x00D8, 0x00DE, 32, 1}, {0x0100, 0x012E, 1, 2},
    {0x0132, 0x0136, 1, 2},  {0x0139, 0x0147, 1, 2},    {0x014A, 0x0176, 1, 2},  {0x0178, 0x0178, -121, 1},
    {0x0179, 0x017D, 1, 2},  {0x017F, 0x017F, -268, 1}, {0x0386, 0x0386, 38, 1}, {0x0388, 0x038A, 37, 1},
    {0x038C, 0x038C, 64, 1}, {0x038E, 0x038F, 63, 1},   {0x0391, 0x03A1, 32, 1}, {0x03A3, 0x03AB, 32, 1},
    {0x03C2, 0x03C2, 1, 1},  {0x0400, 0x040F, 80, 1},   {0x0410, 0x042F, 32, 1}, {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2},  {0x04C0, 0x04C0, 15, 1},   {0x04C1, 0x04CD, 1, 2},  {0x04D0, 0x052E, 1, 2},
    {0x0531, 0x0556, 48, 1}, {0x10A0, 0x10C5, 7264, 1}, {0x1E00, 0x1E94, 1, 2},  {0x1EA0, 0x1EFE, 1, 2},
    {0x2160, 0x216F, 16, 1}, {0x24B6, 0x24CF, 26, 1},   {0x2C00, 0x2C2F, 48, 1}, {0xFF21, 0xFF3A, 32, 1},
};

}  // namespace

char16_t foldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c == 0x212A) return u'k';    // Kelvin sign
  if (c == 0x212B) return 0x00E5;  // Angstrom sign
  for (const FoldRange& r : kFoldRanges) {
    if (c >= r.first && c <= r.last && (c - r.first) % r.stride == 0) {
      return static_cast<char16_t>(c + r.delta);
    }
  }
  return c;
}

Name makeName(std::u16string_view s) {
  std::u16string folded(s);
  // No range covers surrogates, so folding unit by unit leaves pairs whole.
  for (char16_t& c : folded) c = foldCase(c);
  return Name{toUtf8(s), toUtf8(folded)};
}

// A null path, an empty one and a lone backslash all succeed with no components, while a leading
// backslash fails. After an error, components may still hold the parts read before it.
LONG splitKeyPath(LPCWSTR path, std::vector<Name>& components) {
  components.clear();
  if (path == nullptr) return ERROR_SUCCESS;
  std::u16string_view rest(path, static_cast<size_t>(lstrlenW(path)));
  if (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);
  while (!rest.empty()) {
    const size_t cut = rest.find(u'\\');
    const std::u16string_view part = rest.substr(0, cut);
    if (part.empty() || part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    components.push_back(makeName(part));
    if (cut == std::u16string_view::npos) break;
    rest.remove_prefix(cut + 1);
    // More backslashes at the end than the one removed above land here: A followed by two leaves
    // an empty last component.
    if (rest.empty()) return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

}  // namespace quenbrook::registry
