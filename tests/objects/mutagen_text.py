# Prints what mutagen reads from a file's ID3v2 tag for one frame ID: with "json", the
# text lists of all such frames as JSON (non-ASCII escaped); otherwise the first frame's
# text items joined by NUL as UTF-8, or "<none>".
import json
import sys

from mutagen.id3 import ID3

frames = ID3(sys.argv[1], load_v1=False, translate=False).getall(sys.argv[2])
if len(sys.argv) > 3 and sys.argv[3] == "json":
    print(json.dumps([list(f.text) for f in frames]))
else:
    value = frames[0].text if frames else "<none>"
    # Text frames hold a list of values, lyrics and comments a single text.
    text = value if isinstance(value, str) else "\x00".join(str(t) for t in value)
    sys.stdout.buffer.write(text.encode("utf-8"))
