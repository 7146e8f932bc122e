// Drives the server from JScript under a real runtime: opens the sample named by the first
// argument, reads and sets the seven properties, walks the frames with an Enumerator, reads
// a field, asks the second interface's members, sets a play count by address and saves. Wine's cscript reports nothing for an
// unhandled error, so every step is checked here and the last line is the summary the test
// requires: "jscript: N checks, F failures".
var checks = 0, failures = 0;

// Runs one step; a step that throws or answers false counts as a failure.
function check(what, step) {
  checks++;
  try {
    if (step()) return;
    WScript.Echo("failed: " + what);
  } catch (e) {
    WScript.Echo("failed: " + what + ": error 0x" + (e.number >>> 0).toString(16) + " " + e.description);
  }
  failures++;
}

var path = WScript.Arguments.Item(0);
var tag = null, again = null;

check("CreateObject", function () { tag = new ActiveXObject("Quenbrook.VellumTag"); return tag != null; });
check("Link", function () { tag.Link(path); return tag.HasV2Tag; });
check("Title", function () { return tag.Title == "Harbour Lights"; });
check("Artist", function () { return tag.Artist == "The Quenbrook Players"; });
check("Album", function () { return tag.Album == "Tide Tables"; });
check("Year", function () { return tag.Year == "2003"; });
check("Comment", function () { return tag.Comment.substr(0, 16) == "Recorded live at"; });
check("Track", function () { return tag.Track == 3; });
check("Genre", function () { return tag.Genre == 17; });
check("Enumerator", function () {
  var count = 0;
  for (var e = new Enumerator(tag); !e.atEnd(); e.moveNext()) {
    if (e.item().FrameName == "") return false;
    count++;
  }
  return count == tag.Count && count > 0;
});
check("Field", function () { return tag.FindFrame(47, false).Field(2).Text(1) == "Harbour Lights"; });
check("Linked", function () { return tag.Linked; });
check("TagVersion", function () { return tag.TagVersion == 3; });
check("TextID", function () { return tag.FindFrame(47, false).TextID == "TIT2"; });
check("TagVersion refused", function () {
  try {
    tag.TagVersion = 5;
  } catch (e) {
    return (e.number >>> 0) == 0x80070057 && e.description == "The value was refused: an ID3v2 version other than 3 or 4";
  }
  return false;
});
check("a missing file is not linked", function () {
  var other = new ActiveXObject("Quenbrook.VellumTag");
  other.Link(path + ".missing");
  return !other.Linked && other.TagVersion == 0;
});
check("set Title", function () { tag.Title = "Lantern Row"; return true; });
check("set Artist", function () { tag.Artist = "The Wine Cellar Band"; return true; });
check("set Album", function () { tag.Album = "Shoals"; return true; });
check("set Year", function () { tag.Year = "2024"; return true; });
check("set Comment", function () { tag.Comment = "Set through a real runtime"; return true; });
check("set Track", function () { tag.Track = 7; return true; });
check("set Genre", function () { tag.Genre = 8; return true; });
check("set PlayCount", function () { tag.PlayCount("listener@example.org") = 42; return true; });
check("PlayCount", function () { return tag.PlayCount("listener@example.org") == 42; });
check("SaveV2Tag", function () { tag.SaveV2Tag(); return !tag.HasChanged; });
check("read back", function () {
  again = new ActiveXObject("Quenbrook.VellumTag");
  again.Link(path);
  return again.Title == "Lantern Row" && again.Artist == "The Wine Cellar Band" && again.Track == 7 && again.Genre == 8;
});
check("error source", function () {
  try {
    again.FindFrame(47, false).Field(99);
  } catch (e) {
    return e.number != 0;
  }
  return false;
});

WScript.Echo("jscript: " + checks + " checks, " + failures + " failures");
