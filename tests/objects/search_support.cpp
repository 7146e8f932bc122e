/*
 * Builds input for the tag tests and finds which frame of a tag an object refers to. Text is
 * widened to UTF-16 for COM calls. Frames and generated audio become one file, whose path comes
 * back for linking.
 */
#include "objects/search_support.h"

#include <stdexcept>

#include "objects/object_support.h"

CComBSTR Bstr(const std::string& utf8) {
  // A length of -1 counts the terminating null too, so "ab" gives a size of 3.
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::u16string wide(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), size);
  return CComBSTR(wide.c_str());
}

std::string WriteTagVersion(const std::string& path, int major, std::vector<mp3gen::Frame> frames) {
  mp3gen::Tag tag(major);
  for (mp3gen::Frame& frame : frames) tag.add(std::move(frame));
  tag.padding(64);
  mp3gen::FileParts parts;
  parts.id3v2 = tag.build();
  parts.audio = mp3gen::mpegFrames(4);
  if (!mp3gen::writeFile(path, mp3gen::assembleFile(parts))) throw std::runtime_error("cannot write " + path);
  return path;
}

LONG PositionOf(IVellumTag* tag, IVellumFrame* frame) {
  if (frame == nullptr) return -1;
  VARIANT_BOOL original = VARIANT_FALSE;
  frame->get_Compressed(&original);
  frame->put_Compressed(VARIANT_TRUE);
  // The last flagged position wins, so no later frame may be compressed already.
  LONG found = -1;
  for (LONG i = 0; i < FrameCount(tag); ++i) {
    CComPtr<IVellumFrame> item;
    tag->get_Item(i, &item);
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (item) item->get_Compressed(&flag);
    if (flag == VARIANT_TRUE) found = i;
  }
  frame->put_Compressed(original);
  return found;
}
