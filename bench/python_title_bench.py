"""Late-bound Title reads from Python (the quenbrook module) against mutagen reading the
same files.

    /usr/bin/python3 bench/python_title_bench.py BUILD_DIR [FILES]

BUILD_DIR holds bin/ (quenbrook, vellum, Quenbrook.so) and bench/make_collection. The files
are the benchmarks' generated collection; the server is registered in a temporary store.
Prints one line per measurement: the best of three rounds.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
work = tempfile.mkdtemp(prefix="quenbrook-python-bench-")
try:
    os.environ["QUENBROOK_REGISTRY"] = os.path.join(work, "registry.db")
    os.environ["QUENBROOK_MACHINE_REGISTRY"] = os.path.join(work, "machine-registry.db")
    subprocess.run([os.path.join(build, "bin", "vellum"), "register", "--user"], check=True,
                   stdout=subprocess.DEVNULL)
    music = os.path.join(work, "music")
    subprocess.run([os.path.join(build, "bench", "make_collection"), music, str(count)], check=True)
    files = sorted(os.path.join(music, name) for name in os.listdir(music))

    sys.path.insert(0, os.path.join(build, "bin", "python"))
    import mutagen.id3
    import quenbrook

    def best_rate(work_items, run):
        best = 0.0
        for _ in range(3):
            start = time.perf_counter()
            run()
            best = max(best, work_items / (time.perf_counter() - start))
        return best

    tag = quenbrook.Dispatch("Quenbrook.VellumTag")

    def quenbrook_files():
        for path in files:
            tag.Clear()
            tag.Link(path)
            tag.Title

    def mutagen_files():
        for path in files:
            mutagen.id3.ID3(path)["TIT2"].text[0]

    reads = 100000
    tag.Clear()
    tag.Link(files[0])

    def title_reads():
        for _ in range(reads):
            tag.Title

    linked = best_rate(len(files), quenbrook_files)
    parsed = best_rate(len(files), mutagen_files)
    print("quenbrook, Clear + Link + Title per file: %8.0f files/s" % linked)
    print("mutagen, ID3(file)['TIT2'] per file:      %8.0f files/s (%.1fx slower)" % (parsed, linked / parsed))
    print("quenbrook, Title of a linked tag:         %8.0f reads/s" % best_rate(reads, title_reads))
finally:
    shutil.rmtree(work, True)
