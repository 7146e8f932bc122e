/*
 * Computes the SHA-256 digests by which two states of a tag are compared, without building a
 * rendered copy in memory. A writer that stores nothing passes the library's output straight into
 * the hash. Each frame is hashed on its own, and the tag's digest covers the two settings followed
 * by the 32-byte frame digests in order, so reordering frames changes it.
 */
#include "id3/tag_state.h"

#include <id3/writer.h>
#include <nettle/sha2.h>

#include <string>

#include "id3/defined_frames.h"
#include "id3/frame_walk.h"

namespace {
// The digest of the settings and then the frames, fed as the library renders them.
class DigestWriter : public ID3_Writer {
 public:
  DigestWriter(bool padding, bool unsync) {
    sha256_init(&m_context);
    const uint8_t settings[2] = {static_cast<uint8_t>(padding), static_cast<uint8_t>(unsync)};
    sha256_update(&m_context, sizeof settings, settings);
  }
  void close() override {}
  void flush() override {}
  pos_type getCur() override { return m_written; }
  size_type writeChars(const char_type buf[], size_type len) override {
    sha256_update(&m_context, len, buf);
    m_written += len;
    return len;
  }
  size_type writeChars(const char buf[], size_type len) override {
    return writeChars(reinterpret_cast<const char_type*>(buf), len);
  }
  // Call once, last: sha256_digest also resets the context, so a second call would no longer cover
  // the settings.
  std::array<uint8_t, SHA256_DIGEST_SIZE> Digest() {
    std::array<uint8_t, SHA256_DIGEST_SIZE> sha;
    sha256_digest(&m_context, sha.size(), sha.data());
    return sha;
  }

 private:
  sha256_ctx m_context;
  pos_type m_written = 0;
};
}  // namespace

// Equals what OfTag gives for an empty tag with the same settings.
TagStateDigest TagStateDigest::NoFrames(bool padding, bool unsync) {
  return TagStateDigest(DigestWriter(padding, unsync).Digest());
}

namespace {
// A frame's ID, flags and fields, ended by the length of its fields (as a frame's size
// delimits it in the tag).
void FeedFrame(DigestWriter& writer, ID3_Frame& frame) {
  frame.SetSpec(ID3V2_3_0);
  const std::string textId = TextIdOfFrame(frame);
  // A frame without a text ID is told apart by its number after '#'. The NUL ends this
  // variable-length part.
  std::string marker = !textId.empty() ? textId : "#" + std::to_string(frame.GetID());
  marker += {'\0', static_cast<char>(frame.GetCompression()), static_cast<char>(frame.GetEncryptionID()),
             static_cast<char>(frame.GetGroupingID())};
  writer.writeChars(marker.data(), static_cast<ID3_Writer::size_type>(marker.size()));
  // Taken after the marker, so the length counts field bytes alone: 300 bytes end as 0, 0, 1, 44.
  const ID3_Writer::pos_type start = writer.getCur();
  FieldIterator fields = IterateFields(frame);
  while (ID3_Field* field = fields->GetNext())
    if (field->InScope(ID3V2_3_0)) field->Render(writer);
  const uint32_t length = writer.getCur() - start;
  const uint8_t trailer[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                              static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  writer.writeChars(trailer, sizeof trailer);
}
}  // namespace

TagStateDigest TagStateDigest::OfTag(ID3_Tag& tag, bool padding, bool unsync, const KnownFrame& known) {
  DigestWriter writer(padding, unsync);
  LibraryIterator frames = IterateFrames(tag);
  while (ID3_Frame* frame = frames->GetNext()) {
    const TagStateDigest* taken = known ? known(*frame) : nullptr;
    // A known digest must equal what OfFrame would give now, or an unchanged tag compares as
    // changed.
    const TagStateDigest digest = taken ? *taken : OfFrame(*frame);
    writer.writeChars(digest.m_sha.data(), static_cast<ID3_Writer::size_type>(digest.m_sha.size()));
  }
  return TagStateDigest(writer.Digest());
}

TagStateDigest TagStateDigest::OfFrame(ID3_Frame& frame) {
  // Fixed settings keep a frame's digest independent of the tag's padding and unsynchronisation.
  DigestWriter writer(false, false);
  FeedFrame(writer, frame);
  return TagStateDigest(writer.Digest());
}
