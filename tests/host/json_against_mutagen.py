# Reads the JSON lines `vellum show --json [--data]` printed (a file named by argv[1]) with
# Python's json and compares each document with what mutagen reads from the same file.
# Prints one line per disagreement and exits 1 when there is any.
import base64
import hashlib
import json
import sys

from mutagen.id3 import ID3

problems = []


def check(what, ours, theirs):
    if ours != theirs:
        problems.append(f"{what}: vellum {ours!r}, mutagen {theirs!r}")


def field(frame, number):
    for f in frame["fields"]:
        if f["field"] == number:
            return f
    return None


with open(sys.argv[1], "rb") as stream:
    raw = stream.read()
raw.decode("utf-8")  # strict: never invalid UTF-8
for line in raw.decode("utf-8").splitlines():
    doc = json.loads(line)
    path = doc["file"]
    tags = ID3(path, translate=False)
    with open(path, "rb") as audio:
        audio.seek(-128, 2)
        check(f"{path} ID3v1", doc["tags"]["ID3v1"], audio.read(3) == b"TAG")
    check(f"{path} ID3v2", doc["tags"]["ID3v2"], True)
    check(f"{path} ID3v2 version", doc["versions"]["ID3v2"], "ID3v2.%d" % tags.version[1])
    ours = sorted(frame["id"] for frame in doc["frames"])
    check(f"{path} frame IDs", ours, sorted(frame.FrameID for frame in tags.values()))
    for frame in doc["frames"]:
        fid = frame["id"]
        where = f"{path} frame {frame['position']} {fid}"
        if fid.startswith("T") and fid != "TXXX":
            check(where, field(frame, 2)["value"], [str(t) for t in tags.getall(fid)[0].text])
            check(where + " encoding", field(frame, 1)["value"], int(tags.getall(fid)[0].encoding))
        elif fid in ("COMM", "TXXX"):
            desc = field(frame, 5)["value"][0] if field(frame, 5)["value"] else ""
            match = [f for f in tags.getall(fid) if f.desc == desc]
            check(where + " text", field(frame, 2)["value"], [str(t) for t in match[0].text] if match else None)
        elif fid == "APIC":
            data = tags.getall("APIC")[0].data
            binary = field(frame, 4)
            check(where + " size", binary["size"], len(data))
            check(where + " sha256", binary["sha256"], hashlib.sha256(data).hexdigest())
            if "base64" in binary:
                check(where + " base64", base64.b64decode(binary["base64"]), data)
            check(where + " picture type", field(frame, 11)["value"], int(tags.getall("APIC")[0].type))
        elif fid == "POPM":
            popm = tags.getall("POPM")[0]
            check(where + " email", field(frame, 7)["value"], [popm.email])
            check(where + " rating", field(frame, 8)["value"], popm.rating)
            check(where + " count", field(frame, 14)["value"], popm.count)
    title = tags.getall("TIT2")
    check(f"{path} Title", doc["properties"]["Title"], str(title[0].text[0]) if title else None)

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
