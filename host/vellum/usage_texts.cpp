/*
 * Holds the help as one table of commands plus one block of common options, and joins them on
 * request. ToolUsage strings together every row and the options, while CommandUsage looks up a
 * single row and leaves the options out. Both put the same "usage:" line in front, so the rows do
 * not contain it. Nothing here parses arguments or prints; the functions return strings, and the
 * rows are constant data that no call changes.
 */
#include "host/vellum/usage_texts.h"

#include <iterator>

namespace {
// One command's entry: the word it is looked up by and the finished help for it. Both members
// point at string literals, which live as long as the program, so nothing is copied or freed. The
// command's name is spelled again inside the text's synopsis, and nothing ties the two spellings
// together, so a renamed command needs both changed.
struct CommandHelp {
  // Compared whole and with case by CommandUsage, so it must be unique in the table: of two rows
  // with one name, only the first would be found.
  const char* name;
  // Starts with the synopsis at the left margin and ends with a newline. ToolUsage appends rows
  // with nothing between them, so a text without its final newline would run into the next
  // command's synopsis.
  const char* text;
};

// The order of the rows is the order ToolUsage prints them in; lookup does not depend on it.
// Adjacent literals merge into one text, so each printed line carries its own \n, and a lost one
// joins two lines. A doubled backslash prints as one. Several statements mirror rules kept in code
// and must change with them: Popularity's 0..255 is the range SetPopularity accepts, and a file
// without an ID3v1 record gets none from set because SaveSession rewrites the record only where it
// found one at the start.
const CommandHelp kCommands[] = {
    {"show",
     "vellum show [-rq] [--json [--data]] [--files-from=LIST [--null]] FILE...\n"
     "        its properties, which tags it has and their versions, its frames in order\n"
     "        (position, four-character ID, frame ID number, name, the key set edits it by)\n"
     "        and their fields by name\n"
     "        (text encoding as ISO-8859-1, UTF-16, UTF-16BE or UTF-8, description, language,\n"
     "        text items, MIME type, picture type, data as its size), its play counts and\n"
     "        dated values;\n"
     "        --json: one JSON document per file, one per line; each field by its number and\n"
     "        name; binary data as its size and SHA-256, with --data also as base64\n"},
    {"set",
     "vellum set [-rqn] [--no-v1] [--delete=ID[:DESC],...] [--files-from=LIST [--null]]\n"
     "           KEY=VALUE... [--] FILE...\n"
     "vellum set [-rqn] [--no-v1] [--delete=ID[:DESC],...] [--files-from=LIST [--null]]\n"
     "           FILE... [--] KEY=VALUE...\n"
     "        sets the keys in the order given, then saves the ID3v2 tag once per file and\n"
     "        rewrites the ID3v1 record of a file that has one from the new properties (not\n"
     "        with --no-v1; a file without one gets none). Keys, ignoring case:\n"
     "          Title, Artist, Album, Year, Comment, Track (N, or N/TOTAL), Genre (0..147 or a\n"
     "          name), PlayCount:ADDRESS, Popularity:ADDRESS (0..255), LastPlayed, TagCreated\n"
     "          (ISO 8601 date-time or day count), PercentVolumeAdjust;\n"
     "          any text or URL frame by its four-character ID (TPE2, TBPM, WOAR, ...) or by\n"
     "          name: AlbumArtist, Disc (N, or N/TOTAL), Composer, BPM, Grouping, Lyricist,\n"
     "          Conductor, Publisher, Copyright, ISRC, Compilation, TitleSort, ArtistSort,\n"
     "          AlbumSort, AlbumArtistSort, ComposerSort and more (vellum frames lists them);\n"
     "          TXXX:DESC, COMM:DESC[:LANG], Lyrics[:LANG] (LANG eng unless given), WXXX:DESC;\n"
     "          Cover[:TYPE]=IMAGE, a picture of that type (front-cover unless given;\n"
     "          back-cover, artist, ... or 0..255) with the MIME type of the image's bytes.\n"
     "        A key given again adds a value (Genre=Rock Genre=Jazz). A refused key leaves\n"
     "        every file unchanged. --delete removes every frame of the IDs or names given\n"
     "        (COMM,PRIV; TXXX:DESC; Cover:TYPE) before the keys are set; with no KEY=VALUE it\n"
     "        is the whole edit. -n, --dry-run: prints for each file what would change (old\n"
     "        -> new per key, the frames removed, the version), writes nothing.\n"
     "        A KEY=VALUE is an argument that has a '=' and is not an existing file: when the\n"
     "        first one is, the keys come first and the files after them (as xargs appends\n"
     "        them); otherwise the keys begin at the first KEY=VALUE after the first FILE.\n"
     "        With \"--\" the side before it that is all KEY=VALUE is the keys, else the files\n"},
    {"save-v1",
     "vellum save-v1 [-rqn] [--files-from=LIST [--null]] FILE...\n"
     "        writes the ID3v1 record built from the properties\n"},
    {"strip",
     "vellum strip [-rqn] [--files-from=LIST [--null]] FILE... --v1|--v2|--all\n"
     "        takes tags out of the file\n"},
    {"export-data",
     "vellum export-data FILE POSITION FIELD OUT\n"
     "        writes binary field FIELD of the frame at POSITION to OUT\n"},
    {"import-data",
     "vellum import-data [-n] FILE POSITION FIELD IN\n"
     "        puts the file IN into that field and saves the ID3v2 tag (-n, --dry-run:\n"
     "        prints what would change and writes nothing); POSITION counts\n"
     "        frames from 0 as show lists them; FIELD is a field ID number (4: the data of a\n"
     "        picture), not a name; POSITION and FIELD that are not numbers are usage errors;\n"
     "        new data of a picture brings the MIME type of its bytes\n"},
    {"check",
     "vellum check [-rq] [--files-from=LIST [--null]] FILE...\n"
     "        for each file, whether its tags read in full and its ID3v2 tag can be rewritten\n"
     "        (tried on a copy), and if not why (a size past the end of the file, an unknown\n"
     "        version, a frame that cannot be read, ...), and whether it holds MPEG audio;\n"
     "        exit status 1 when any file has a problem\n"},
    {"convert",
     "vellum convert [-rqn] [--files-from=LIST [--null]] --to 2.3|2.4 FILE...\n"
     "        saves each file's ID3v2 tag as ID3v2.3 or ID3v2.4, converting the frames that\n"
     "        have another form in that version (through the tag's TagVersion; a server\n"
     "        without it is said to be one)\n"},
    {"copy",
     "vellum copy [-rqn] [--no-v1] [--files-from=LIST [--null]] SRC DST...\n"
     "        copies every frame of SRC's ID3v2 tag into each DST's (in the version DST's tag\n"
     "        has): a frame of DST with the same ID and description, owner, address, language\n"
     "        or picture type is replaced, the others stay; DST's audio is untouched\n"},
    {"covers",
     "vellum covers [-rqn] [--files-from=LIST [--null]] FILE... --to DIR\n"
     "        writes each picture to DIR as NAME.TYPE.EXT (the file's name without its\n"
     "        extension, the picture type, an extension from the MIME type; .2, .3 for more\n"
     "        of one type); an existing file is never overwritten\n"},
    {"rename",
     "vellum rename [-rqn] [--files-from=LIST [--null]] --format FORMAT FILE...\n"
     "        renames each file after its tag, in its folder, keeping its extension; FORMAT:\n"
     "        text with {title}, {artist}, {album}, {albumartist}, {track}, {disc}, {year},\n"
     "        {genre}, {TXXX:DESC}, each with a width if wanted ({track:02}); '/' and NUL in\n"
     "        values become '_'; a file without a value for a placeholder is not renamed, and\n"
     "        an existing file is never overwritten\n"},
    {"from-name",
     "vellum from-name [-rqn] [--no-v1] [--files-from=LIST [--null]] --format FORMAT FILE...\n"
     "        sets the tag from the file's name without its extension, read by the same\n"
     "        FORMAT ({track} and {disc} read as numbers, leading zeros dropped)\n"},
    {"register",
     "vellum register [--user] [MODULE]\n"
     "        registers the server (default: the Quenbrook.so beside vellum, else the installed\n"
     "        one) machine-wide, for every user (the machine's store; as root), or with --user\n"
     "        (or /i:user) for the current user\n"},
    {"unregister",
     "vellum unregister [--user] [MODULE]\n"
     "        takes that registration away\n"},
    {"reg",
     "vellum reg query KEY\n"
     "        the values and subkeys of a key (HKCR\\..., HKCU\\..., HKLM\\...)\n"},
    {"call",
     "vellum call [--json [--data]] FILE EXPR...\n"
     "vellum call [-rq] [--json [--data]] FILE... -- EXPR...\n"
     "vellum call [-rq] [--json [--data]] --files-from=LIST [--null] EXPR...\n"
     "        evaluates each expression on the tag linked to FILE, by name through late\n"
     "        binding, and prints the last value (with several files each line begins with\n"
     "        the file's name). EXPR: Name(arg, ...).Name... [= value], or each CHAIN for\n"
     "        every frame; args: numbers, \"text\", True/False, enumeration names (ID3_TITLE),\n"
     "        an empty place for an omitted argument. A file that is missing or cannot be read\n"
     "        fails\n"},
    {"frames",
     "vellum frames\n"
     "        every frame ID: its four characters, the enumeration constant call uses, the\n"
     "        key set takes, and its name\n"},
};

// One literal, kept apart from the table because it describes options shared by many commands.
// Only ToolUsage shows it, so an option that a user must see in the help of a single command has
// to stand in that command's row too, as the short forms in the synopses do. It ends with a
// newline, which makes the whole usage end with one.
const char kOptions[] =
    "Options of the commands that take FILE...:\n"
    "  -r, --recursive  FILE may be a directory: the MP3 files under it (by name or content;\n"
    "                   symbolic links followed, each directory searched once)\n"
    "  -q, --quiet      no progress line (shown on standard error when it is a terminal)\n"
    "  -n, --dry-run    (the commands that write) says for each file what would be written\n"
    "                   and writes nothing\n"
    "  --files-from=LIST  also the files LIST names, one a line (LIST \"-\": standard input)\n"
    "  --null           the names in LIST end with a NUL byte instead (find -print0)\n"
    "  --               ends the options, so a name after it may begin with '-'; for set\n"
    "                   and call it separates files from keys and expressions\n"
    "  -h, --help       this text for the command\n"
    "Short options may be bundled: -rq.\n"
    "A file that fails gets its message on standard error and the others go on.\n"
    "Exit status: 0 when every file succeeded, 1 when one failed, 2 for a usage error.\n"
    "vellum --help | -h    this text;  vellum --version    the versions of the host, of the\n"
    "server module and of the tag library\n";
}  // namespace

// Builds the text afresh on each call: the heading, the rows from show to frames, then the
// options. A new command appears here as soon as it has a row, with no other list to extend in
// this function.
std::string ToolUsage() {
  std::string text = "usage:\n";
  // No separator is added, since each row brings its own line ends.
  for (const CommandHelp& command : kCommands) text += command.text;
  return text + kOptions;
}

// Finds the row by a linear search, which is ample for a table this short. The match is on the
// whole name: "reg" passes over the earlier "register" and "unregister" rows and returns its own,
// while "regi" and "Show" match nothing. A found text begins with the "usage:" line, so it is
// never empty, and a caller can take an empty result to mean an unknown command.
std::string CommandUsage(const std::string& command) {
  // The explicit std::string is needed because two character pointers cannot be added; the
  // comparison above it works on characters, since command is a std::string.
  for (const CommandHelp& entry : kCommands)
    if (command == entry.name) return std::string("usage:\n") + entry.text;
  // Reached only after every row failed to match, an empty command name included.
  return {};
}
