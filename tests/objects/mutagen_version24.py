# Writes and reads ID3v2.4 tags with mutagen's API, as other software's view of a file.
#   write PATH   gives the MP3 file PATH an ID3v2.4 tag (mutagen's default version) with
#                UTF-8 and UTF-16 text, several values, a picture, chapters, a full
#                recording time, involved people, musician credits and a volume adjustment
#   read PATH    prints every frame as mutagen reads it, one JSON line each, in file order
import json
import sys

from mutagen.id3 import (APIC, CHAP, COMM, CTOC, ID3, RVA2, TALB, TDRC, TIPL, TIT2, TMCL, TPE1, TXXX,
                         CTOCFlags)

# Every byte value, 0xFF before 0x00 and 0xE0 among them.
PICTURE = bytes(range(256)) * 4


def write(path):
    tag = ID3()
    tag.add(TIT2(encoding=3, text=["Tïtle ☃"]))
    tag.add(TPE1(encoding=3, text=["One", "Twö"]))
    tag.add(TALB(encoding=1, text=["Albüm"]))
    tag.add(TDRC(encoding=3, text=["2004-05-06T07:08:09"]))
    tag.add(COMM(encoding=3, lang="eng", desc="", text=["Nöte"]))
    tag.add(APIC(encoding=3, mime="image/png", type=3, desc="Cövér", data=PICTURE))
    tag.add(CTOC(element_id="toc", flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED, child_element_ids=["ch0", "ch1"],
                 sub_frames=[TIT2(encoding=3, text=["Chapters"])]))
    tag.add(CHAP(element_id="ch0", start_time=0, end_time=100, sub_frames=[TIT2(encoding=3, text=["First"])]))
    tag.add(CHAP(element_id="ch1", start_time=100, end_time=200, sub_frames=[TIT2(encoding=3, text=["Second"])]))
    tag.add(TIPL(encoding=3, people=[["producer", "Pé"], ["mix", "M"]]))
    tag.add(TMCL(encoding=3, people=[["guitar", "G"]]))
    tag.add(RVA2(desc="track", channel=1, gain=-2.5, peak=0.5))
    tag.add(TXXX(encoding=3, desc="key", text=["a", "b"]))
    tag.save(path)


def shown(frame):
    if frame.FrameID == "APIC":
        return [frame.mime, int(frame.type), frame.desc, frame.data.hex()]
    if frame.FrameID == "COMM":
        return [frame.lang, frame.desc, list(frame.text)]
    if frame.FrameID == "TXXX":
        return [frame.desc, list(frame.text)]
    if frame.FrameID in ("TIPL", "TMCL", "IPLS"):
        return frame.people
    if frame.FrameID == "RVA2":
        return [frame.desc, frame.channel, frame.gain, frame.peak]
    if hasattr(frame, "text"):
        return [str(t) for t in frame.text]
    return repr(frame)


def read(path):
    tag = ID3(path, load_v1=False, translate=False)
    print(json.dumps({"version": list(tag.version)}))
    for frame in tag.values():
        print(json.dumps({frame.FrameID: shown(frame)}, ensure_ascii=True))


if __name__ == "__main__":
    {"write": write, "read": read}[sys.argv[1]](sys.argv[2])
