# Prints the text of the first frame of one ID in a file as mutagen reads it (items
# joined by NUL, UTF-8), or "<none>".
import sys

from mutagen.id3 import ID3

frames = ID3(sys.argv[1]).getall(sys.argv[2])
text = "\x00".join(str(t) for t in frames[0].text) if frames else "<none>"
sys.stdout.buffer.write(text.encode("utf-8"))
