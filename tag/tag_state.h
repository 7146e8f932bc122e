// A tag's state, which decides whether it has changed, and what the server keeps of the
// state as last read from or written to the file.
#pragma once
#include <id3/tag.h>

#include <array>
#include <cstdint>
#include <vector>

// What decides whether a tag has changed: its frames as the library renders them and the
// settings of the ID3v2 tag that a save writes.
struct TagState {
  std::vector<uint8_t> frames;
  bool padding = true;
  bool unsync = false;
  bool operator==(const TagState&) const = default;
};

// The state as last read or written, kept as the SHA-256 digest of the rendered frames and
// the settings rather than a copy of a tag that can be hundreds of megabytes. A state
// converts to its digest, so a current state compares with the saved one.

class TagStateDigest {
 public:
  TagStateDigest() : TagStateDigest(TagState{}) {}
  // Implicit: recording a state records its digest.
  TagStateDigest(const TagState& state);  // NOLINT(google-explicit-constructor)
  // The digest of the tag's state as it is now, rendered frame by frame and never held whole.
  static TagStateDigest OfTag(ID3_Tag& tag, bool padding, bool unsync);

  friend bool operator==(const TagStateDigest&, const TagStateDigest&) = default;

 private:
  TagStateDigest(std::array<uint8_t, 32> sha) : m_sha(sha) {}
  std::array<uint8_t, 32> m_sha{};
};
