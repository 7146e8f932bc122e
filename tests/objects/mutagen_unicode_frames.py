# Writes an MP3 file whose ID3v2 tag (version 3 or 4) holds UTF-16 frames with empty
# descriptions, each with its byte-order mark as mutagen writes it, beside frames the tag
# library would render otherwise than the file holds them.
#   mutagen_unicode_frames.py PATH VERSION PICTURE
import sys

import mutagen.id3 as id3

path, version, picture = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "wb") as out:
    out.write((bytes([0xFF, 0xFB, 0x90, 0x00]) + bytes(413)) * 10)
with open(picture, "rb") as image:
    png = image.read()
people = [["producer", "P"], ["", ""], ["mix", "M"]]
tag = id3.ID3()
for frame in [
    id3.TIT2(encoding=1, text="Title"),
    id3.TPE1(encoding=0, text="Band"),
    id3.COMM(encoding=1, lang="eng", desc="", text="Note"),
    id3.USLT(encoding=1, lang="eng", desc="", text="Words"),
    id3.APIC(encoding=1, mime="image/png", type=3, desc="", data=png),
    id3.TXXX(encoding=1, desc="key", text=["value"]),
    id3.TLEN(encoding=0, text="1000"),
    id3.TENC(encoding=1, text="Encoder"),
    id3.TIPL(encoding=1, people=people) if version == 4 else id3.IPLS(encoding=1, people=people),
]:
    tag.add(frame)
tag.save(path, v2_version=version)
