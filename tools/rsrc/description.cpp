/*
 * Turns the text of a resource description into a list of resources in a single pass over its
 * lines. Words splits each line, and the first word then picks the case; between VERSION and END a
 * separate set of entries applies and the rest are refused. Most resources are appended as their
 * line is read, but strings are gathered by block and appended after the last line, so they come
 * last and take the language then in force. Mistakes in a line are thrown as ResourceError by the
 * helpers and given the path and line number in one place.
 */
#include "description.h"

#include <fstream>
#include <map>
#include <sstream>

#include "version_info.h"

namespace {

// Resource type numbers that Windows reserves for string tables, version information and
// manifests.
constexpr uint16_t kStringType = 6, kVersionType = 16, kManifestType = 24;

// Words of a line; a double-quoted word may hold spaces ("" inside for a quote).
std::vector<std::string> Words(const std::string& line) {
  // A quoted word keeps its opening quote as a marker, so "5" in quotes stays distinct from a bare
  // 5 and empty text still gives a non-empty word. For example, "a ""b""" is stored as "a "b" with
  // no closing quote.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // Checked only where a word starts, so a # inside quotes or in the middle of a bare word is
    // kept.
    if (line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      word = "\"";
      ++i;
      for (;; ++i) {
        if (i >= line.size()) throw ResourceError("unterminated text");
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            word += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        word += line[i];
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

bool IsText(const std::string& word) { return !word.empty() && word[0] == '"'; }
std::string TextOf(const std::string& word) {
  if (!IsText(word)) throw ResourceError("text in double quotes expected");
  return word.substr(1);
}

// Base 0 lets the prefix choose the radix: 0x10 is 16, 010 is 8 and 10 is ten. A failed conversion
// leaves used at 0, so it ends in the same error as trailing characters (12x uses 2 of 3) or a
// value above largest.
uint32_t Number(const std::string& word, uint32_t largest) {
  size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(word, &used, 0);
  } catch (...) {
    used = 0;
  }
  if (used == 0 || used != word.size() || value > largest) throw ResourceError("bad number '" + word + "'");
  return static_cast<uint32_t>(value);
}

void Version(const std::string& word, uint16_t out[4]) {
  std::stringstream parts(word);
  std::string part;
  int n = 0;
  while (std::getline(parts, part, '.')) {
    if (n == 4) throw ResourceError("bad version '" + word + "'");
    out[n++] = static_cast<uint16_t>(Number(part, 0xFFFF));
  }
  if (n != 4) throw ResourceError("bad version '" + word + "'");
}

Key NamedType(const std::string& word) {
  Key key;
  if (word[0] == '#') {
    key.id = static_cast<uint16_t>(Number(word.substr(1), 0xFFFF));
    return key;
  }
  // Letters are folded to upper case, so qbData and QBDATA give the same key. The fold is plain
  // ASCII arithmetic, which the check on each character makes valid.
  key.isId = false;
  for (char c : word) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      throw ResourceError("bad resource type '" + word + "'");
    key.name.push_back(static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
  return key;
}

Key Id(uint16_t id) {
  Key key;
  key.id = id;
  return key;
}

Bytes FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ResourceError("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<Resource> ReadDescription(const std::filesystem::path& path, const std::filesystem::path& generatedDir) {
  std::ifstream in(path);
  if (!in) throw ResourceError("cannot read " + path.string());
  std::filesystem::path directory = path.parent_path();
  std::vector<Resource> resources;
  std::map<uint16_t, std::map<uint16_t, std::u16string>> strings;  // block -> index -> text
  uint16_t language = 0;
  // Non-null exactly while a VERSION block is open; it then points at pending.
  VersionInfo* version = nullptr;
  VersionInfo pending;
  uint16_t versionId = 0;
  std::string line;
  int number = 0;
  try {
    while (std::getline(in, line)) {
      ++number;
      std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      const std::string& head = words[0];
      if (version != nullptr) {
        if (head == "END" && words.size() == 1) {
          // The resource gets its own copy of the block, so a later VERSION can reset pending.
          // LANGUAGE is refused inside a block, so language still equals the value stored when the
          // block opened.
          Resource r{Id(kVersionType), Id(versionId), language, VersionResource(*version),
                     std::make_shared<const VersionInfo>(*version)};
          resources.push_back(std::move(r));
          version = nullptr;
        } else if (head == "FILEVERSION" && words.size() == 2) {
          Version(words[1], version->fileVersion);
        } else if (head == "PRODUCTVERSION" && words.size() == 2) {
          Version(words[1], version->productVersion);
        } else if (head == "FILETYPE" && words.size() == 2 && (words[1] == "DLL" || words[1] == "APP")) {
          version->fileType = words[1] == "DLL" ? 2 : 1;
        } else if (head == "CODEPAGE" && words.size() == 2) {
          version->codePage = static_cast<uint16_t>(Number(words[1], 0xFFFF));
        } else if (head == "VALUE" && words.size() == 3 && !IsText(words[1])) {
          version->values.emplace_back(words[1], TextOf(words[2]));
        } else {
          throw ResourceError("unknown version entry '" + head + "'");
        }
        continue;
      }
      if (head == "LANGUAGE" && words.size() == 2) {
        language = static_cast<uint16_t>(Number(words[1], 0xFFFF));
      } else if (head == "STRING" && words.size() == 3) {
        uint16_t id = static_cast<uint16_t>(Number(words[1], 0xFFFF));
        // Blocks count from 1 and hold 16 ids each: id 37 goes to block (37 >> 4) + 1 = 3, at
        // index 37 & 15 = 5.
        auto& block = strings[static_cast<uint16_t>((id >> 4) + 1)];
        if (block.count(id & 15)) throw ResourceError("string " + words[1] + " given twice");
        block[id & 15] = Utf16(TextOf(words[2]));
      } else if (head == "VERSION" && words.size() == 2) {
        pending = VersionInfo{};
        pending.language = language;
        versionId = static_cast<uint16_t>(Number(words[1], 0xFFFF));
        version = &pending;
      } else if (words.size() >= 3) {
        Resource r;
        // Any line of three or more words that matched no keyword above lands here, its first word
        // taken as the resource type.
        r.type = head == "MANIFEST" ? Id(kManifestType) : NamedType(head);
        r.name = Id(static_cast<uint16_t>(Number(words[1], 0xFFFF)));
        r.language = language;
        if (words[2] == "FILE" && words.size() == 4) {
          r.data = FileBytes(directory / words[3]);
        } else if (words[2] == "GENERATED" && words.size() == 4) {
          if (generatedDir.empty()) throw ResourceError("GENERATED needs the build's directory (--generated DIR)");
          r.data = FileBytes(generatedDir / words[3]);
        } else if (words[2] != "EMPTY" || words.size() != 3) {
          throw ResourceError("FILE path, GENERATED name or EMPTY expected");
        }
        resources.push_back(std::move(r));
      } else {
        throw ResourceError("unknown line");
      }
    }
    // Kept inside the try so that the error carries the number of the last line read.
    if (version != nullptr) throw ResourceError("VERSION without END");
  } catch (const ResourceError& error) {
    throw ResourceError(path.string() + ":" + std::to_string(number) + ": " + error.what());
  }
  // String tables: each block holds 16 counted strings, absent ones with length 0.
  for (const auto& [block, texts] : strings) {
    Resource r{Id(kStringType), Id(block), language, {}, nullptr};
    for (uint16_t index = 0; index < 16; ++index) {
      auto found = texts.find(index);
      std::u16string text = found == texts.end() ? std::u16string() : found->second;
      // The length counts UTF-16 units, not bytes, and is stored low byte first: 300 units give
      // 0x2C, 0x01.
      r.data.push_back(static_cast<uint8_t>(text.size() & 0xFF));
      r.data.push_back(static_cast<uint8_t>(text.size() >> 8));
      AppendUtf16(r.data, text);
    }
    resources.push_back(std::move(r));
  }
  return resources;
}
