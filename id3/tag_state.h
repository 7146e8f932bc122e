// What the server keeps of a tag's state as last read from or written to the file, which
// decides whether the tag has changed: its frames as the library renders them and the
// settings of the ID3v2 tag that a save writes.
#pragma once
#include <id3/tag.h>

#include <array>
#include <cstdint>
#include <functional>

// The state as last read or written, kept as a SHA-256 digest rather than a copy of a tag
// that can be hundreds of megabytes: of the settings and of each frame's own digest, of its
// ID and flags and its fields as the library renders them for an ID3v2.3 tag, rendered field
// by field into the digest (the library's frame render would copy the whole frame first).
// Two states have the same digest exactly when a save would write the same tag; each frame's
// digest is taken once, for the tag and for the frames it stores, when the state as read is
// first needed (TagDocument::TakeStateBeforeChange).
class TagStateDigest {
 public:
  TagStateDigest() : TagStateDigest(NoFrames(true, false)) {}
  // The digest of a frame already taken (OfFrame) while it stands as it did then, or null.
  using KnownFrame = std::function<const TagStateDigest*(const ID3_Frame&)>;
  // The digest of the tag's state as it is now: of the settings and of each frame's digest in
  // order, those `known` gives not taken again.
  static TagStateDigest OfTag(ID3_Tag& tag, bool padding, bool unsync, const KnownFrame& known = {});
  // The digest of one frame's state alone.
  static TagStateDigest OfFrame(ID3_Frame& frame);
  // The digest of a tag without frames (the file holds no ID3v2 tag).
  static TagStateDigest NoFrames(bool padding, bool unsync);

  friend bool operator==(const TagStateDigest&, const TagStateDigest&) = default;

 private:
  explicit TagStateDigest(std::array<uint8_t, 32> sha) : m_sha(sha) {}
  std::array<uint8_t, 32> m_sha{};
};
