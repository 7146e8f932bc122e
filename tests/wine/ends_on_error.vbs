' Ends on an unhandled error while it holds a tag, a frame and a field: the engine then
' leaks what it held, and the process must still end without a fault when the runtime
' tears the module down. Prints its line first, so the test knows the objects were made.
Option Explicit
Dim tag, frame, field
Set tag = CreateObject("Quenbrook.VellumTag")
tag.Link WScript.Arguments(0)
Set frame = tag.FindFrame(47, False)
Set field = frame.Field(2)
WScript.Echo "ends_on_error: holding " & field.Text(1)
Err.Raise 5
