/*
 * Reduces a tag's state to a SHA-256 digest by two routes, from a held TagState or straight from
 * the tag as its frames render. Both feed a DigestWriter, settings first and frame bytes after, so
 * the same bytes give the same digest however they are split between calls.
 */
#include "tag/tag_state.h"

#include <id3/writer.h>
#include <nettle/sha2.h>

#include "tag/library_io.h"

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
    // The hash keeps no bytes, so the position getCur answers is counted here.
    m_written += len;
    return len;
  }
  size_type writeChars(const char buf[], size_type len) override {
    return writeChars(reinterpret_cast<const char_type*>(buf), len);
  }
  std::array<uint8_t, SHA256_DIGEST_SIZE> Digest() {
    std::array<uint8_t, SHA256_DIGEST_SIZE> sha;
    // Nettle resets the context here, so a writer gives its digest once, after the last write.
    sha256_digest(&m_context, sha.size(), sha.data());
    return sha;
  }

 private:
  sha256_ctx m_context;
  pos_type m_written = 0;
};
}  // namespace

TagStateDigest::TagStateDigest(const TagState& state) {
  DigestWriter writer(state.padding, state.unsync);
  writer.writeChars(state.frames.data(), static_cast<ID3_Writer::size_type>(state.frames.size()));
  m_sha = writer.Digest();
}

TagStateDigest TagStateDigest::OfTag(ID3_Tag& tag, bool padding, bool unsync) {
  DigestWriter writer(padding, unsync);
  RenderFramesInto(tag, writer);
  return TagStateDigest(writer.Digest());
}
