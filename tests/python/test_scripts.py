"""Scripts that read and edit a sample, checked with mutagen; the README's script; how a
script ends."""
import os
import subprocess
import sys
import unittest

import mutagen.id3

from quenbrook_test_support import C, SOURCE_DIR, SampleTest, quenbrook, strip_mark

EXAMPLE = os.path.join(SOURCE_DIR, "host", "python", "examples", "tag_file.py")


def run_python(*arguments, code=None):
    command = [sys.executable] + (["-c", code] if code else []) + list(arguments)
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


class ReadmeScriptTest(SampleTest):
    def test_the_readme_shows_the_example(self):
        with open(EXAMPLE, encoding="utf-8") as example, open(os.path.join(SOURCE_DIR, "README.md"),
                                                             encoding="utf-8") as readme:
            indented = "".join("    " + line if line.strip() else line for line in example)
            self.assertTrue(indented in readme.read(), "README.md lacks the script of " + EXAMPLE)

    def test_the_example_tags_a_file(self):
        path = self.sample()
        run = run_python(EXAMPLE, path)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("47 Title/songname/content description", run.stdout)
        self.assertIn("19 Popularimeter", run.stdout)
        tags = mutagen.id3.ID3(path)
        self.assertEqual(str(tags["TIT2"]), "Harbour Lights (live)")
        self.assertEqual(str(tags["TRCK"]), "4/12")
        self.assertEqual(str(tags["TPE1"]), "The Quenbrook Players")
        popm = tags.getall("POPM")
        self.assertEqual([(p.email, p.count) for p in popm], [("listener@example.org", 12)])


class EditTest(SampleTest):
    def test_read_edit_save_and_check_with_mutagen(self):
        path = self.sample()
        tag = self.linked_tag(path)
        self.assertEqual(strip_mark(tag.Artist), "The Quenbrook Players")
        self.assertEqual(strip_mark(tag.Year), "2003")
        self.assertEqual(tag.Track, 3)
        tag.Album = "Tide Tables, Revisited"
        tag.Genre = 8
        tag.SetPopularity("a@b.c", 196)
        tag.SetPlayCount("a@b.c", 7)
        picture = tag.FindFrame(C.ID3_PICTURE)
        picture.Field(C.ID3_FIELD_MIMETYPE).SetText(1, "image/png")
        picture.Field(C.ID3_FIELD_PICTURETYPE).Long = 3
        picture.Field(C.ID3_FIELD_DATA).Binary = b"\x89PNG\r\n\x1a\n"
        tag.RemoveFrame(C.ID3_COMMENT)
        tag.SaveV2Tag()
        self.assertFalse(tag.HasChanged)

        tags = mutagen.id3.ID3(path)
        self.assertEqual(str(tags["TALB"]), "Tide Tables, Revisited")
        self.assertEqual(tags["TCON"].genres, ["Jazz"])
        self.assertEqual(str(tags["TIT2"]), "Harbour Lights")
        popm = tags.getall("POPM")[0]
        self.assertEqual((popm.email, popm.rating, popm.count), ("a@b.c", 196, 7))
        apic = tags.getall("APIC")[0]
        self.assertEqual((apic.mime, apic.type, apic.data), ("image/png", 3, b"\x89PNG\r\n\x1a\n"))
        # The first comment taken away; the ID3v1 record's comment, which the link added, stays.
        self.assertEqual([c.text for c in tags.getall("COMM") if c.desc == ""], [])
        self.assertNotIn("Recorded live at the pier – take two", [str(c) for c in tags.getall("COMM")])

        again = self.linked_tag(path)
        self.assertEqual(strip_mark(again.Album), "Tide Tables, Revisited")
        self.assertEqual(again.FindFrame(C.ID3_PICTURE, False).Field(C.ID3_FIELD_DATA).Binary,
                         b"\x89PNG\r\n\x1a\n")


class ScriptEndTest(SampleTest):
    def test_exit_holding_objects(self):
        path = self.sample()
        code = (
            "import sys, threading, quenbrook\n"
            "tag = quenbrook.Dispatch('Quenbrook.VellumTag')\n"
            "tag.Link(sys.argv[1])\n"
            "frames = list(tag)\n"
            "items = tag._NewEnum\n"
            "held = []\n"
            "def work():\n"
            "    other = quenbrook.Dispatch('Quenbrook.VellumTag')\n"
            "    other.Link(sys.argv[1])\n"
            "    held.append((other, other.Item(0), other.PlayCount))\n"
            "thread = threading.Thread(target=work)\n"
            "thread.start(); thread.join()\n"
            "print('done', len(frames), len(held))\n")
        run = run_python(path, code=code)
        self.assertEqual((run.returncode, run.stdout), (0, "done 8 1\n"), run.stderr)

    def test_unhandled_error_ends_the_script_with_its_description(self):
        path = self.sample()
        code = (
            "import os, sys, quenbrook\n"
            "tag = quenbrook.Dispatch('Quenbrook.VellumTag')\n"
            "tag.Link(sys.argv[1])\n"
            "frame = tag.Item(0)\n"
            "os.unlink(sys.argv[1])\n"
            "tag.Title = 'x'\n")
        run = run_python(path, code=code)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn("quenbrook.error: Quenbrook.VellumTag", run.stderr)
        self.assertIn("it was deleted or replaced after it was linked (0x8007001D)", run.stderr)


if __name__ == "__main__":
    unittest.main()
