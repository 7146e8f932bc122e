// The 148 ID3v1 genre names (the original 80 and Winamp's extensions), by genre number,
// byte for byte as the tag library spells them ("Christian Rock " keeps its trailing
// space). Plain C++ without platform or library types, so the host can share it.
#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>

inline constexpr std::array<std::string_view, 148> kGenreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // Winamp's extensions.
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club",
    "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore",
    "Terror", "Indie", "Britpop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock ", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop"};

// A genre number ID3v1 records keep when they name no genre.
inline constexpr int kNoGenre = 255;

// The name of genre `number`, or an empty view outside the table.
inline std::string_view GenreName(long number) {
  return number >= 0 && number < static_cast<long>(kGenreNames.size()) ? kGenreNames[static_cast<size_t>(number)]
                                                                        : std::string_view();
}

// The number of the genre named exactly `name`, or -1.
inline int GenreNumber(std::string_view name) {
  static const std::map<std::string, int, std::less<>> numbers = [] {
    std::map<std::string, int, std::less<>> table;
    for (size_t i = 0; i < kGenreNames.size(); ++i) table.emplace(kGenreNames[i], static_cast<int>(i));
    return table;
  }();
  auto found = numbers.find(name);
  return found == numbers.end() ? -1 : found->second;
}
