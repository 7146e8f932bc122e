/*
 * Prints one table row for each frame number that has a four-character ID, then a row for each
 * named key whose frame has no number. The rows of the first part join three sources: the constant
 * that EnumerationConstants finds through the tag object, the key from KeyOfFrame, and the name
 * from a frame made on a new tag. The exit code is 2 when arguments are given, 1 when the tag
 * cannot be created and 0 otherwise.
 */
#include "host/vellum/frames_command.h"

#include <qbplatform.h>
#include <atlbase.h>

#include <cstdio>

#include "host/automation/type_library.h"
#include "host/vellum/frame_ids.h"
#include "host/vellum/frame_keys.h"
#include "host/vellum/host_text.h"
#include "host/vellum/tag_factory.h"
#include "host/vellum/usage_texts.h"

namespace {
// The frame's name as the server gives it, from a frame made on an unlinked tag (never
// saved); empty for a frame it does not make.
std::string FrameNameOf(IVellumTag* tag, eID3FrameTypes id) {
  CComPtr<IVellumFrame> frame;
  CComBSTR name;
  if (FAILED(tag->FindFrame(id, VARIANT_TRUE, &frame)) || !frame || FAILED(frame->get_FrameName(&name))) return {};
  return Utf8(name);
}

// The key of a frame with no description, language or picture type of its own.
std::string PlainKey(eID3FrameTypes id) {
  // The arguments are placeholders; keys that take a suffix are then replaced by their usage form.
  // A frame that cannot be set keeps an empty key, printed as "-".
  std::string key = KeyOfFrame(id, "DESC", "LANG", 3);
  if (id == ID3_USERTEXT || id == ID3_WWWUSER) key = key.substr(0, key.find(':')) + ":DESC";
  if (id == ID3_COMMENT) key = "COMM:DESC[:LANG]";
  if (id == ID3_UNSYNCEDLYRICS) key = "Lyrics[:LANG]";
  if (id == ID3_PICTURE) key = "Cover[:TYPE]";
  return key;
}
}  // namespace

int FramesCommand(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) {
    std::fputs(CommandUsage("frames").c_str(), stderr);
    return 2;
  }
  CComPtr<IVellumTag> tag;
  HRESULT hr = CreateTagObject(&tag);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vellum: %s\n", CreationFailureText(hr).c_str());
    return 1;
  }
  CComPtr<IDispatch> object;
  tag->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
  std::map<LONG, std::string> constants;
  // Without an IDispatch the map stays empty and the number is printed instead. Field constants
  // are dropped because the map is keyed by value alone, and emplace keeps the first name for a
  // number.
  if (object)
    for (const auto& [name, value] : EnumerationConstants(object))
      if (name.rfind("ID3_FIELD_", 0) != 0) constants.emplace(value, name);
  std::printf("%-4s  %-24s  %-18s  %s\n", "ID", "CONSTANT", "KEY", "NAME");
  for (LONG value = ID3_NOFRAME + 1; value < ID3_LASTFRAMEID; ++value) {
    const eID3FrameTypes id = static_cast<eID3FrameTypes>(value);
    const std::string fourCharacters = FourCharacterId(id);
    if (fourCharacters.empty()) continue;
    auto constant = constants.find(value);
    std::string name = FrameNameOf(tag, id);
    if (name.empty())
      name = IsVersion24Only(id) ? "(ID3v2.4; not made by this server yet)" : "(not made by this server)";
    std::printf("%-4s  %-24s  %-18s  %s\n", fourCharacters.c_str(),
                constant == constants.end() ? std::to_string(value).c_str() : constant->second.c_str(),
                PlainKey(id).empty() ? "-" : PlainKey(id).c_str(), name.c_str());
  }
  for (const NamedFrameKey& named : NamedFrameKeys())
    if (!FrameIdNamed(named.frameId))
      std::printf("%-4s  %-24s  %-18s  %s\n", named.frameId, "-", named.name, "(no frame ID in this server)");
  return 0;
}
