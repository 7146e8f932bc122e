' Drives the server from VBScript under a real runtime: opens the sample named by the first
' argument, reads and sets the seven properties with saves deferred, walks the frames, reads
' a field, sets a play count by address and saves once. Wine's cscript reports nothing for an unhandled error, so
' every step is checked here and the last line is the summary the test requires:
' "vbscript: N checks, F failures".
Option Explicit
Dim checks, failures
checks = 0
failures = 0

' Called after each step: a step that raised (or a condition that failed) counts as a failure.
Sub Check(what, ok)
  checks = checks + 1
  If Err.Number <> 0 Then
    WScript.Echo "failed: " & what & ": error &H" & Hex(Err.Number) & " " & Err.Source & ": " & Err.Description
    failures = failures + 1
    Err.Clear
  ElseIf Not ok Then
    WScript.Echo "failed: " & what
    failures = failures + 1
  End If
End Sub

On Error Resume Next
Dim path, tag, frame, count, ids, again, ok
path = WScript.Arguments(0)

ok = False
Set tag = CreateObject("Quenbrook.VellumTag")
ok = IsObject(tag)
Check "CreateObject", ok
ok = False
tag.Link path
ok = tag.HasV2Tag
Check "Link", ok

ok = False : ok = (tag.Title = "Harbour Lights") : Check "Title", ok
ok = False : ok = (tag.Artist = "The Quenbrook Players") : Check "Artist", ok
ok = False : ok = (tag.Album = "Tide Tables") : Check "Album", ok
ok = False : ok = (tag.Year = "2003") : Check "Year", ok
ok = False : ok = (Left(tag.Comment, 16) = "Recorded live at") : Check "Comment", ok
ok = False : ok = (tag.Track = 3) : Check "Track", ok
ok = False : ok = (tag.Genre = 17) : Check "Genre", ok

count = 0
ids = ""
For Each frame In tag
  count = count + 1
  ids = ids & frame.ID & " "
Next
ok = False : ok = (count = tag.Count And count > 0) : Check "For Each over " & count & " frames: " & ids, ok

ok = False
Set frame = tag.FindFrame(47, False)
ok = (frame.Field(2).Text(1) = "Harbour Lights")
Check "Field", ok

ok = False : ok = tag.Linked : Check "Linked", ok
ok = False : ok = (frame.TextID = "TIT2") : Check "TextID", ok
tag.DeferSaves = True : Check "set DeferSaves", True
ok = False : ok = tag.DeferSaves : Check "DeferSaves", ok
tag.Title = "Lantern Row" : Check "set Title", True
tag.Artist = "The Wine Cellar Band" : Check "set Artist", True
tag.Album = "Shoals" : Check "set Album", True
tag.Year = "2024" : Check "set Year", True
tag.Comment = "Set through a real runtime" : Check "set Comment", True
tag.Track = 7 : Check "set Track", True
tag.Genre = 8 : Check "set Genre", True
tag.PlayCount("listener@example.org") = 42 : Check "set PlayCount", True
ok = False : ok = (tag.PlayCount("listener@example.org") = 42) : Check "PlayCount", ok
ok = False
Set again = CreateObject("Quenbrook.VellumTag")
again.Link path
ok = (again.Title = "Harbour Lights" And tag.HasChanged)
Check "the deferred puts wrote nothing", ok
Set again = Nothing
tag.SaveV2Tag : Check "SaveV2Tag", True
ok = False : ok = Not tag.HasChanged : Check "HasChanged after the save", ok

ok = False
Set again = CreateObject("Quenbrook.VellumTag")
again.Link path
ok = (again.Title = "Lantern Row" And again.Artist = "The Wine Cellar Band" And again.Track = 7 And again.Genre = 8)
Check "read back", ok

' A failing member raises an error whose source is the class's ProgID.
Dim source, field
source = ""
Set frame = again.FindFrame(47, False)
Set field = frame.Field(99)
source = Err.Source
Err.Clear
ok = (InStr(source, "Quenbrook.VellumFrame") = 1)
Check "error source """ & source & """", ok

WScript.Echo "vbscript: " & checks & " checks, " & failures & " failures"
