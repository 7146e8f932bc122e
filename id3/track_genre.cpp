// Track and Genre: numbers kept as the text of the TRCK and TCON frames.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "id3/ansi_text.h"
#include "id3/genre_names.h"
#include "id3/id3v2_layout.h"
#include "id3/tag_document.h"
#include "id3/text_frames.h"

namespace {
// The genre numbers the put accepts: those of the name table.
constexpr uint32_t kLastGenre = 147;
constexpr int32_t kNoTrack = -1;

// A decimal number at the start of the text (white space and a sign allowed), clamped to
// the 32-bit range; 0 when there are no digits, so "3/12" gives 3 and a text that begins
// with U+FEFF (a '?' or three bytes in 8 bits) gives 0.
int32_t LeadingNumber(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// "(N)" with anything after it gives N, taken as a signed 32-bit value; otherwise the text
// is looked up as a genre name, byte for byte; anything else names no genre.
int32_t GenreFromText(const std::string& text) {
  if (!text.empty() && text[0] == '(') {
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str() + 1, &end, 10);
    if (end != text.c_str() + 1) return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  int number = GenreNumber(text);
  return number < 0 ? kNoGenre : number;
}
}  // namespace

int32_t TagDocument::Track() {
  std::optional<OleString> text = ReadText(ID3FID_TRACKNUM);
  if (!text) return kNoTrack;
  std::optional<std::string> ansi = WideToAnsi(text->c_str());
  return ansi ? LeadingNumber(*ansi) : 0;
}

PutResult TagDocument::SetTrack(int32_t number) {
  if (number < 0) return DocumentFailure::Refusal("a negative track number");
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(number));
  std::optional<OleString> text = AnsiToWide(digits);
  if (!text) return DocumentFailure::Failure("a track number that cannot be converted");
  return ReplaceText(
      ID3FID_TRACKNUM,
      [&](const ID3_Frame* old) {
        // The total of tracks and any text after it follow the new number.
        OleString held = *text;
        std::optional<OleString> oldText = old ? FrameText(*old) : std::nullopt;
        if (size_t total = oldText ? oldText->find(OLECHAR{'/'}) : OleString::npos; total != OleString::npos)
          held += oldText->substr(total);
        return NewUnicodeTextFrame(ID3FID_TRACKNUM, held);
      },
      false);
}

int32_t TagDocument::Genre() {
  std::optional<OleString> text = ReadText(ID3FID_CONTENTTYPE);
  if (!text) return kNoGenre;
  // The mark goes before the conversion: in 8 bits it would be a '?' or three UTF-8 bytes.
  DropByteOrderMark(*text);
  std::optional<std::string> ansi = WideToAnsi(text->c_str());
  return ansi && !ansi->empty() ? GenreFromText(*ansi) : kNoGenre;
}

PutResult TagDocument::SetGenre(int32_t number) {
  if (static_cast<uint32_t>(number) > kLastGenre)
    return DocumentFailure::Refusal("a genre outside the name table (0 to 147)");
  char digits[8];
  std::snprintf(digits, sizeof digits, "(%lu)", static_cast<unsigned long>(number));
  std::optional<OleString> text = AnsiToWide(digits);
  if (!text) return DocumentFailure::Failure("a genre that cannot be converted");
  return PutText(ID3FID_CONTENTTYPE, *text);
}
