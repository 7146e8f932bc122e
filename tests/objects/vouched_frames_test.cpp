// Frames the server vouches for by their first bytes as read whole by the tag library are
// handed to it without a parse of their own first; a frame shaped to make the library read
// on is still read as that one frame.
#include <gtest/gtest.h>

#include "mp3gen.h"
#include "objects/object_support.h"
#include "support/temp_dir.h"

using mp3gen::Bytes;
using mp3gen::textFrame;

namespace {
// A user text, a user link, an identifier and a private frame holding, in their last field,
// bytes shaped like a compressed frame: those bytes stay the frame's content.
TEST(VouchedFrames, FrameLikeBytesInsideAFrameVouchedForStayItsContent) {
  const Bytes fake =
      mp3gen::concat({mp3gen::textBytes("TIT2"), Bytes{0, 0, 0, 12, 0, 0x80, 0, 0, 0, 40}, Bytes(8, 0x78)});
  struct Case {
    const char* id;
    Bytes head;
  } cases[] = {{"TXXX", {0, 'd', 0, 'v'}}, {"WXXX", {0, 'd', 0, 'h'}}, {"UFID", {'o', 0}}, {"PRIV", {'o', 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    mp3gen::Tag v2(3);
    v2.add(mp3gen::Frame(c.id, mp3gen::concat({c.head, fake}))).add(textFrame("TALB", "Album")).padding(64);
    const std::string path = dir.File("a.mp3");
    mp3gen::writeFile(path, mp3gen::assembleFile({v2.build(), mp3gen::mpegFrames(6), {}, {}}));
    CComPtr<IVellumTag> tag = LinkedTag(path);
    CComBSTR title, album;
    EXPECT_EQ(tag->get_Title(&title), S_OK);
    EXPECT_EQ(title.Length(), 0u);
    EXPECT_EQ(tag->get_Album(&album), S_OK);
    EXPECT_EQ(std::u16string(album.m_str ? album.m_str : u""), u"Album");
    EXPECT_EQ(FrameCount(tag), 2);
  }
}
}  // namespace
