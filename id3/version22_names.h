// The ID3v2.3 names of ID3v2.2 frames. An ID3v2.2 tag is handed to the tag library as an
// ID3v2.3 tag (id3/tag_repair.h), its three-character frame IDs replaced by these.
#pragma once
#include <string>
#include <string_view>

// The ID3v2.3 frame ID of the ID3v2.2 frame `id`: the tag library's own name for it, else
// the name in common use (the compilation flag TCP that iTunes writes as TCMP); empty when
// there is none (an experimental XYZ, the encrypted meta frame CRM).
std::string Version23Id(std::string_view id);
