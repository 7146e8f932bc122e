"""Prints what mutagen reads from an MP3 file, one line per item, for the generator tests.

Exit status 3 when mutagen is not installed, 1 when the file has no readable tag.
"""
import sys

try:
    from mutagen.id3 import ID3
    from mutagen.mp3 import MP3
except ImportError:
    print("no-mutagen")
    sys.exit(3)


def describe(frame):
    name = frame.FrameID
    if name == "COMM":
        return "COMM:%s:%s=%s" % (frame.desc, frame.lang, "/".join(frame.text))
    if name == "TXXX":
        return "TXXX:%s=%s" % (frame.desc, "/".join(frame.text))
    if name == "POPM":
        return "POPM:%s=%d/%d" % (frame.email, frame.rating, getattr(frame, "count", 0))
    if name == "PCNT":
        return "PCNT=%d" % frame.count
    if name == "APIC":
        return "APIC:%s:%d:%s=%d" % (frame.mime, frame.type, frame.desc, len(frame.data))
    if hasattr(frame, "text"):
        return "%s=%s" % (name, "/".join(str(t) for t in frame.text))
    return name


def main(path):
    tag = ID3(path, translate=False)
    print("version=%d.%d" % tag.version[:2])
    for frame in tag.values():
        print(describe(frame))
    try:
        info = MP3(path).info
        print("mpeg=%d/%d" % (info.bitrate, info.sample_rate))
    except Exception as error:  # audio is optional in these tests
        print("mpeg-error=%s" % error)


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    main(sys.argv[1])
