#!/usr/bin/python3
"""Kills, races and checks of the server's saves through the vellum host.

  /usr/bin/python3 tests/stress/crash_safety.py VELLUM [SECONDS]

1. Saves in place on a file with a big tag, each killed (SIGKILL) at a random moment; after
   some of the kills that leave a journal, mutagen (which takes no lock) saves its own
   title first, and the next reader must keep that edit and set the journal aside.
2. Saves that grow the tag (a new file replaces the old one), each killed at a random moment.
3. Rounds of concurrent writers, each setting a key of its own, with readers beside them.
4. Batches of a folder's files, whose writes are made together, their flushes shared (in
   turns: `vellum set -r` of the title in place, of a comment that grows the tag, `convert`
   between ID3v2.3 and ID3v2.4, `save-v1`), each killed at a random moment or once a
   file's journal appears: every file of the batch on its own wholly old or wholly new,
   all new when the batch said so.

After every trial the next reader of the server (`vellum show`) must see the file wholly
old or wholly new; mutagen must read the file, with the picture and the audio unchanged
byte for byte; no journal and no temporary may outlive the next save; and no writer may
report a save as done that the file does not hold. The trials share the time given
(default 90 s), and the batches a fifth of it more; the registration uses a temporary store. Needs Debian's python3-mutagen.
"""
import hashlib
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time

from mutagen.id3 import ID3, APIC, TIT2

VELLUM = os.path.abspath(sys.argv[1])
BUDGET = float(sys.argv[2]) if len(sys.argv) > 2 else 90.0
PICTURE_BYTES = 4 * 1024 * 1024
STEP_TIMEOUT = 60
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def run(*args, timeout=STEP_TIMEOUT):
    return subprocess.run([VELLUM, *args], capture_output=True, text=True, timeout=timeout)


def make_file(path):
    """An MP3 of MPEG frames with an ID3v2.3 tag holding a title and a big picture."""
    frame = bytes([0xFF, 0xFB, 0x90, 0x64]) + bytes(413)
    with open(path, "wb") as out:
        out.write(frame * 300)
    tag = ID3()
    tag.add(TIT2(encoding=1, text="start"))
    tag.add(APIC(encoding=0, mime="image/png", type=3, desc="", data=random.randbytes(PICTURE_BYTES)))
    tag.save(path, v2_version=3)


def audio_hash(path):
    """The bytes after the ID3v2 tag, without an ID3v1 record (the only tag at the end a
    trial writes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:3] != b"ID3":
        return None
    size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
    end = len(data) - 128 if len(data) >= 10 + size + 128 and data[-128:-125] == b"TAG" else len(data)
    return hashlib.sha256(data[10 + size:end]).hexdigest()


def picture_hash(tag):
    pictures = tag.getall("APIC")
    return hashlib.sha256(pictures[0].data).hexdigest() if len(pictures) == 1 else None


def text_of(tag, frame_id):
    """The first text of the frame, without the U+FEFF the server stores in front of it."""
    frames = tag.getall(frame_id)
    return str(frames[0].text[0]).removeprefix("\ufeff") if frames and frames[0].text else None


def shown(value):
    text = repr(value)
    return text if len(text) < 40 else f"{text[:20]}...({len(text)} characters)"


def leftovers(directory, name):
    return sorted(e for e in os.listdir(directory) if e != name)


def process_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def check_leftovers(directory, name, trial, set_aside=False):
    """After a reader of the server: no journal (but one set aside, when another program
    changed the file after the kill: removed here); at most named temporaries of ended
    processes (killed between linking in and renaming), which the next save removes."""
    for entry in leftovers(directory, name):
        if set_aside and re.fullmatch(r"\." + re.escape(name) + r"\.quenbrook-journal\.set-aside-[0-9-]+", entry):
            os.unlink(os.path.join(directory, entry))
            continue
        match = re.fullmatch(r"\." + re.escape(name) + r"\.quenbrook-(\d+)-.{6}", entry)
        if not match or process_alive(int(match.group(1))):
            fail(f"{trial}: {entry} left beside the file")


def record_title(path):
    """The title of the file's ID3v1 record, or None when it has none."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 128 or data[-128:-125] != b"TAG":
        return None
    return data[-125:-95].rstrip(b"\0 ").decode("latin-1")


def check_file(path, expected, reference, trial, frame_id="TIT2"):
    """The server's reader first (it rolls back an interrupted save), then mutagen."""
    shown = run("show", path)
    if shown.returncode != 0:
        fail(f"{trial}: vellum show failed: {shown.stderr.strip()}")
        return None
    try:
        tag = ID3(path)
    except Exception as error:  # mutagen's own errors and anything else
        fail(f"{trial}: mutagen cannot read the file: {error}")
        return None
    value = text_of(tag, frame_id)
    if value not in expected:
        fail(f"{trial}: {frame_id} is {shown(value)}, neither of {[shown(e) for e in expected]}")
    if picture_hash(tag) != reference["picture"]:
        fail(f"{trial}: the picture changed")
    if audio_hash(path) != reference["audio"]:
        fail(f"{trial}: the audio changed")
    return value


def another_programs_title(path, trial):
    """Another tagger saves its own title over the file as a kill left it, without a lock;
    the title, or None when it could not read the file."""
    title = f"m-{trial:05d}"
    try:
        tag = ID3(path)
        tag.setall("TIT2", [TIT2(encoding=3, text=title)])
        tag.save(path, v2_version=3)
    except Exception:  # a tag torn by the kill, which mutagen refuses
        return None
    return title


def file_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def kill_writer(writer, span, journal=None):
    """Kills the writer once `journal` appears (within three spans of a save), or with none
    at a random moment of about a span; its exit status."""
    if journal:
        waited = time.monotonic()
        while not os.path.exists(journal) and writer.poll() is None and time.monotonic() - waited < span * 3:
            pass
    else:
        time.sleep(random.uniform(0, span * 1.2))
    writer.send_signal(signal.SIGKILL)
    return writer.wait(timeout=STEP_TIMEOUT)


def killed_saves(directory, kind, deadline):
    """Saves killed at random moments: in place (same-length titles) or growing (longer
    comments each time, past the tag's padding)."""
    name = kind + ".mp3"
    path = os.path.join(directory, name)
    make_file(path)
    reference = {"audio": audio_hash(path), "picture": picture_hash(ID3(path))}
    current = "start" if kind == "in-place" else None
    frame_id = "TIT2" if kind == "in-place" else "COMM"
    # How long one save takes, so that the kills fall inside saves.
    started = time.monotonic()
    run("set", path, "Title=timed")
    span = time.monotonic() - started
    current = "timed" if kind == "in-place" else None
    trials = killed = journals = meddles = 0
    while time.monotonic() < deadline:
        trials += 1
        trial = f"{kind} {trials}"
        # A comment grows past the padding each time; a new file before it gets too long to
        # pass as an argument.
        growth = trials % 40
        if kind == "growing" and growth == 0:
            make_file(path)
            reference = {"audio": audio_hash(path), "picture": picture_hash(ID3(path))}
            current = None
        new = f"t-{trials:05d}" if kind == "in-place" else "c" * (3000 + 2100 * growth)
        key = "Title" if kind == "in-place" else "Comment"
        writer = subprocess.Popen([VELLUM, "set", path, f"{key}={new}"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        # Every other save in place is killed once its journal appears: while the file is written.
        journal = os.path.join(directory, f".{name}.quenbrook-journal")
        status = kill_writer(writer, span, journal if kind == "in-place" and trials % 2 == 0 else None)
        if status == -signal.SIGKILL:
            killed += 1
            expected = {current, new}
        elif status == 0:
            expected = {new}
        else:
            fail(f"{trial}: vellum set failed: {writer.stderr.read().decode().strip()}")
            expected = {current}
        writer.stderr.close()
        journal_left = os.path.exists(os.path.join(directory, f".{name}.quenbrook-journal"))
        journals += journal_left
        meddled = kind == "in-place" and journal_left and trials % 3 == 0 and another_programs_title(path, trials)
        if meddled:
            meddles += 1
            expected = {meddled}
            # The kill may have left the save half written, and the other program keeps what it
            # read: its file is the reference from now on, and the server's reader must leave
            # it exactly as that program wrote it.
            written = file_hash(path)
            reference["picture"] = picture_hash(ID3(path))
        value = check_file(path, expected, reference, trial, frame_id)
        if meddled and file_hash(path) != written:
            fail(f"{trial}: the reader changed the file another program wrote after the kill")
        if value in expected:
            current = value
        check_leftovers(directory, name, trial, set_aside=bool(meddled))
    # The next save removes what killed ones left.
    if run("set", path, "Title=last").returncode != 0:
        fail(f"{kind}: the last save failed")
    if leftovers(directory, name):
        fail(f"{kind}: left beside the file after the last save: {leftovers(directory, name)}")
    print(f"{kind}: {trials} saves, {killed} killed, {journals} journals left to roll back, "
          f"{meddles} of them edited by mutagen first", flush=True)


BATCH_FILES = 6


def killed_batches(directory, deadline):
    """Batches of saves made together, killed at random moments: each file is wholly old or
    wholly new on its own (a batch killed after some files' writes leaves those to be
    rolled back by their own journals), and a batch that finished holds every title."""
    # A folder each, so that what lies beside a file is its own.
    paths = [os.path.join(directory, str(i), f"{i}.mp3") for i in range(BATCH_FILES)]
    for path in paths:
        os.mkdir(os.path.dirname(path))
        make_file(path)
    references = {path: {"audio": audio_hash(path), "picture": picture_hash(ID3(path))} for path in paths}
    started = time.monotonic()
    if run("set", "-rq", directory, "Title=timed").returncode != 0:
        fail("batch: the timed batch failed")
    span = time.monotonic() - started
    current = {path: "timed" for path in paths}
    comments = {path: None for path in paths}
    trials = killed = journals = 0
    while time.monotonic() < deadline:
        trials += 1
        trial = f"batch {trials}"
        new = f"b-{trials:05d}"
        # The kinds of batch in turns: what each runs, and the frame it changes with the
        # values each file may hold after it.
        kind = trials % 4
        if kind == 1:
            comment = "c" * (3000 + 2100 * (trials % 7))
            command = ["set", "-rq", directory, f"Comment={comment}"]
        elif kind == 2:
            command = ["convert", "-rq", "--to", "2.4" if trials % 8 == 2 else "2.3", directory]
        elif kind == 3:
            command = ["save-v1", "-rq", directory]
        else:
            command = ["set", "-rq", directory, f"Title={new}"]
        writer = subprocess.Popen([VELLUM, *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # Every other batch is killed once one file's journal appears: the group's journals
        # are being written.
        chosen = random.randrange(BATCH_FILES)
        journal = os.path.join(directory, str(chosen), f".{chosen}.mp3.quenbrook-journal")
        status = kill_writer(writer, span, journal if trials % 2 == 0 else None)
        if status != 0 and status != -signal.SIGKILL:
            fail(f"{trial}: vellum {command[0]} failed: {writer.stderr.read().decode().strip()}")
        killed += status == -signal.SIGKILL
        writer.stderr.close()
        for path in paths:
            folder, name = os.path.split(path)
            journals += os.path.exists(os.path.join(folder, f".{name}.quenbrook-journal"))
            if kind == 1:
                expected = {comment} if status == 0 else {comments[path], comment}
                value = check_file(path, expected, references[path], f"{trial} {name}", "COMM")
                if value in expected:
                    comments[path] = value
            else:
                expected = {new} if status == 0 and kind == 0 else {current[path], new} if kind == 0 else {current[path]}
                value = check_file(path, expected, references[path], f"{trial} {name}")
                if value in expected:
                    current[path] = value
            # A save and the ID3v1 record made from it are one write: the record never
            # holds another title than the tag.
            try:
                title = text_of(ID3(path), "TIT2")
            except Exception:  # check_file has said why
                title = None
            if title is not None and record_title(path) not in (None, title):
                fail(f"{trial} {name}: the ID3v1 record's title is {record_title(path)!r}, the tag's {title!r}")
            check_leftovers(folder, name, f"{trial} {name}")
    print(f"batch: {trials} batches of {BATCH_FILES} files, {killed} killed, {journals} journals left to roll back",
          flush=True)


# Each concurrent writer sets a key of its own; mutagen's frame for it.
WRITER_KEYS = [("Title", "TIT2"), ("Artist", "TPE1"), ("Album", "TALB"), ("Comment", "COMM")]
POPULARITY_WRITERS = 3


def concurrent_round(path, round_number, reference):
    """Writers started a few moments apart, so that some link before another's save and
    some after it."""
    assignments = [(key, frame_id, f"r{round_number}-{key}") for key, frame_id in WRITER_KEYS]
    for k in range(POPULARITY_WRITERS):
        address = f"w{k}@example.org"
        assignments.append((f"PlayCount:{address}", address, round_number * 10 + k + 1))
    writers = []
    for key, where, value in assignments:
        time.sleep(random.uniform(0, 0.25))
        writers.append((key, where, value,
                        subprocess.Popen([VELLUM, "set", path, f"{key}={value}"], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True)))
    titles_seen = []
    readers = [subprocess.Popen([VELLUM, "show", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
               for _ in range(3)]
    outcomes = {"saved": 0}
    saved = []
    for key, where, value, writer in writers:
        _, error = writer.communicate(timeout=STEP_TIMEOUT)
        if writer.returncode == 0:
            outcomes["saved"] += 1
            saved.append((key, where, value))
        else:
            reason = re.search(r"could not be written: ([^(]*)", error)
            reason = reason.group(1).strip() if reason else error.strip()
            outcomes[reason] = outcomes.get(reason, 0) + 1
    for reader in readers:
        out, error = reader.communicate(timeout=STEP_TIMEOUT)
        if reader.returncode != 0:
            fail(f"round {round_number}: vellum show failed beside the writers: {error.strip()}")
        match = re.search(r"^\s*Title:\s*(.*)$", out, re.M)
        titles_seen.append(match.group(1).strip() if match else None)
    possible = {f"r{r}-Title" for r in range(round_number + 1)} | {"start"}
    for title in titles_seen:
        if title not in possible:
            fail(f"round {round_number}: a reader saw the title {title!r}, which no writer wrote")
    tag = ID3(path)
    if picture_hash(tag) != reference["picture"] or audio_hash(path) != reference["audio"]:
        fail(f"round {round_number}: the picture or the audio changed")
    # Every save reported as done is in the file: no other writer saved over it.
    for key, where, value in saved:
        if key.startswith("PlayCount:"):
            found = [p.count for p in tag.getall("POPM") if p.email == where]
            if found != [value]:
                fail(f"round {round_number}: {key}={value} was reported saved; the file holds {found}")
        elif text_of(tag, where) != value:
            fail(f"round {round_number}: {key}={value} was reported saved; the file holds {shown(text_of(tag, where))}")
    return outcomes


def concurrent_saves(directory, deadline):
    path = os.path.join(directory, "shared.mp3")
    make_file(path)
    reference = {"audio": audio_hash(path), "picture": picture_hash(ID3(path))}
    totals = {}
    rounds = 0
    while time.monotonic() < deadline or rounds == 0:
        for reason, count in concurrent_round(path, rounds, reference).items():
            totals[reason] = totals.get(reason, 0) + count
        rounds += 1
    if totals.get("saved", 0) == 0:
        fail("no concurrent save succeeded")
    if leftovers(directory, "shared.mp3"):
        fail(f"concurrent: left beside the file: {leftovers(directory, 'shared.mp3')}")
    print(f"concurrent: {rounds} rounds, outcomes {totals}", flush=True)


def main():
    start = time.monotonic()
    # The moments of the kills are random; the seed repeats a run (QUENBROOK_STRESS_SEED).
    seed = int(os.environ.get("QUENBROOK_STRESS_SEED", time.time_ns() % 1000000))
    random.seed(seed)
    print(f"crash-safety trials, seed {seed}", flush=True)
    with tempfile.TemporaryDirectory(prefix="quenbrook-stress-") as directory:
        os.environ["QUENBROOK_REGISTRY"] = os.path.join(directory, "registry.db")
        os.environ["QUENBROOK_MACHINE_REGISTRY"] = os.path.join(directory, "machine-registry.db")
        # Killed processes of a sanitizer build are not leak reports.
        os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        registered = run("register", "--user")
        if registered.returncode != 0:
            print("cannot register the server: " + registered.stderr, file=sys.stderr)
            return 1
        for kind, share in (("in-place", 0.35), ("growing", 0.35)):
            work = os.path.join(directory, kind)
            os.mkdir(work)
            killed_saves(work, kind, time.monotonic() + BUDGET * share)
        work = os.path.join(directory, "concurrent")
        os.mkdir(work)
        concurrent_saves(work, start + BUDGET)
        work = os.path.join(directory, "batch")
        os.mkdir(work)
        killed_batches(work, time.monotonic() + BUDGET * 0.2)
    print(f"{len(failures)} failures in {time.monotonic() - start:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
