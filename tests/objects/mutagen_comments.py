# With "write": writes an MP3 file whose ID3v2.3 tag holds the comments an iTunes-managed
# file has (iTunNORM and iTunSMPB before the plain comment, in French), as mutagen writes
# them. Otherwise prints the file's comment frames as JSON: [description, language, text].
import json
import sys

import mutagen.id3 as id3

path = sys.argv[1]
if len(sys.argv) > 2 and sys.argv[2] == "write":
    with open(path, "wb") as out:
        out.write((bytes([0xFF, 0xFB, 0x90, 0x00]) + bytes(413)) * 10)
    tag = id3.ID3()
    tag.add(id3.TIT2(encoding=1, text="Title"))
    tag.add(id3.COMM(encoding=0, lang="eng", desc="iTunNORM", text=" 00000174 0000016A 00001A8D"))
    tag.add(id3.COMM(encoding=0, lang="eng", desc="iTunSMPB", text=" 00000000 00000210 000007D0"))
    tag.add(id3.COMM(encoding=1, lang="fra", desc="", text="Real comment"))
    tag.save(path, v2_version=3)
else:
    frames = id3.ID3(path, load_v1=False).getall("COMM")
    print(json.dumps([[f.desc, f.lang, "\x00".join(f.text)] for f in frames]))
