"""Prints the frames mutagen reads from a file's ID3v2 tag, one line each: text frames as
ID=text, PRIV as PRIV:owner=data in hexadecimal. Exit status 3 without mutagen."""
import sys

try:
    from mutagen.id3 import ID3
except ImportError:
    print("no-mutagen")
    sys.exit(3)

tag = ID3(sys.argv[1], translate=False)
print("version=%d.%d" % tag.version[:2])
for frame in tag.values():
    if frame.FrameID == "PRIV":
        print("PRIV:%s=%s" % (frame.owner, frame.data.hex()))
    elif hasattr(frame, "text"):
        print("%s=%s" % (frame.FrameID, "/".join(str(t) for t in frame.text)))
    else:
        print(frame.FrameID)
