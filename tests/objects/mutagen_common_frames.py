# Writes an MP3 file whose ID3v2.3 tag holds one frame of each common kind, as mutagen
# writes them, then prints their IDs sorted.
import sys

import mutagen.id3 as id3

path = sys.argv[1]
with open(path, "wb") as out:
    out.write((bytes([0xFF, 0xFB, 0x90, 0x00]) + bytes(413)) * 10)
tag = id3.ID3()
for frame in [
    id3.TIT2(encoding=1, text="Title"),
    id3.APIC(encoding=0, mime="image/png", type=3, desc="cover", data=b"\x89PNG" + bytes(100)),
    id3.USLT(encoding=1, lang="eng", desc="d", text="lyrics here"),
    id3.SYLT(encoding=0, lang="eng", format=2, type=1, desc="s", text=[("la", 100), ("li", 200)]),
    id3.GEOB(encoding=0, mime="application/x", filename="f.bin", desc="g", data=b"1234"),
    id3.PRIV(owner="owner@x", data=b"\x01\x02"),
    id3.UFID(owner="http://ufid", data=b"abc"),
    id3.WXXX(encoding=0, desc="w", url="http://x"),
    id3.WOAR(url="http://artist"),
    id3.TXXX(encoding=1, desc="k", text=["v"]),
    id3.POPM(email="a@b", rating=5, count=7),
    id3.PCNT(count=3),
    id3.COMM(encoding=1, lang="eng", desc="", text="c"),
    id3.TCON(encoding=0, text="Rock"),
    id3.TRCK(encoding=0, text="1/2"),
    id3.MCDI(data=b"\x00\x01\x02"),
    id3.USER(encoding=0, lang="eng", text="terms"),
    id3.ETCO(format=2, events=[(1, 100)]),
]:
    tag.add(frame)
tag.save(path, v2_version=3)
print(" ".join(sorted(key[:4] for key in tag.keys())))
