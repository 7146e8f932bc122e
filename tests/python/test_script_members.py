"""The members of the tag's and frame's second interfaces, by name from Python: several puts
saved once, whether Link read its file, the tag's version and the frame's text ID. mutagen,
independent ID3 software, reads what the file holds."""
import os
import unittest

from quenbrook_test_support import C, PROGID, SampleTest, quenbrook, strip_mark

try:
    import mutagen.id3
except ImportError:  # the checks of the file need it
    mutagen = None


@unittest.skipIf(mutagen is None, "mutagen is not installed")
class ScriptMembersTest(SampleTest):
    def test_the_members_are_listed_with_the_documented_ones(self):
        tag = self.linked_tag()
        for member in ("DeferSaves", "Linked", "TagVersion", "Title", "SaveV2Tag"):
            self.assertIn(member, dir(tag))
        self.assertIn("TextID", dir(tag.Item(0)))
        self.assertIn("FrameName", dir(tag.Item(0)))

    def test_deferred_puts_are_saved_once(self):
        path = self.sample()
        tag = self.linked_tag(path)
        with open(path, "rb") as f:
            before = f.read()
        tag.DeferSaves = True
        tag.Title = "Batch"
        tag.Album = "Of five"
        tag.Track = 9
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertIs(tag.HasChanged, True)
        tag.SaveV2Tag()
        id3 = mutagen.id3.ID3(path)
        self.assertEqual(str(id3["TIT2"]), "Batch")
        self.assertEqual(str(id3["TALB"]), "Of five")
        self.assertEqual(str(id3["TRCK"]), "9/12")

    def test_linked_and_version(self):
        tag = self.linked_tag()
        self.assertIs(tag.Linked, True)
        self.assertEqual(tag.TagVersion, 3)
        missing = quenbrook.Dispatch(PROGID)
        missing.Link(os.path.join(self.directory, "missing.mp3"))
        self.assertIs(missing.Linked, False)
        self.assertEqual(missing.TagVersion, 0)

    def test_version_put_converts_at_the_save(self):
        path = self.sample()
        tag = self.linked_tag(path)
        tag.TagVersion = 4
        tag.SaveV2Tag()
        id3 = mutagen.id3.ID3(path)
        self.assertEqual(id3.version, (2, 4, 0))
        self.assertEqual(str(id3["TIT2"]), "Harbour Lights")
        self.assertEqual(self.linked_tag(path).TagVersion, 4)

    def test_a_version_refused_says_why(self):
        tag = self.linked_tag()
        with self.assertRaises(quenbrook.error) as caught:
            tag.TagVersion = 5
        self.assertIn("The value was refused: an ID3v2 version other than 3 or 4", str(caught.exception))
        self.assertEqual(tag.TagVersion, 3)

    def test_text_id_of_each_frame(self):
        path = self.sample()
        tag = self.linked_tag(path)
        ids = sorted(frame.TextID for frame in tag)
        self.assertEqual(ids, sorted(key[:4] for key in mutagen.id3.ID3(path, translate=False).keys()))
        self.assertEqual(tag.FindFrame(C.ID3_TITLE, False).TextID, "TIT2")
        self.assertEqual(strip_mark(tag.Title), "Harbour Lights")


if __name__ == "__main__":
    unittest.main()
