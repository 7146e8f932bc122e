"""A script reads and changes the ID3v2.4 frames of a file mutagen wrote (the recording time,
a sort order, the involved people) through their constants, checked with mutagen."""
import unittest

import mutagen.id3

from quenbrook_test_support import C, SampleTest


class Version24FramesTest(SampleTest):
    def test_a_script_reads_and_changes_them_by_their_constants(self):
        path = self.sample()
        tags = mutagen.id3.ID3()
        tags.add(mutagen.id3.TIT2(encoding=3, text=["Harbour Lights"]))
        tags.add(mutagen.id3.TDRC(encoding=3, text=["2003-07-14"]))
        tags.add(mutagen.id3.TSOP(encoding=3, text=["Quenbrook Players, The"]))
        tags.add(mutagen.id3.TIPL(encoding=3, people=[["producer", "Å. Berg"]]))
        tags.save(path, v2_version=4)

        tag = self.linked_tag(path)
        recorded = tag.FindFrame(C.ID3_RECORDINGTIME, False)
        self.assertEqual(recorded.ID, C.ID3_RECORDINGTIME)
        self.assertEqual(recorded.FrameName, "Recording time")
        self.assertEqual(recorded.Field(C.ID3_FIELD_TEXT).Text(1), "2003-07-14")
        people = tag.FindFrame(C.ID3_INVOLVEDPEOPLE2, False).Field(C.ID3_FIELD_TEXT)
        self.assertEqual([people.Text(n) for n in range(1, people.NumTextItems + 1)], ["producer", "Å. Berg"])
        recorded.Field(C.ID3_FIELD_TEXT).SetText(1, "2004-08-15")
        tag.RemoveFrame(C.ID3_PERFORMERSORTORDER)
        tag.SaveV2Tag()

        tags = mutagen.id3.ID3(path)
        self.assertEqual(tags.version[:2], (2, 4))
        self.assertEqual(str(tags["TDRC"]), "2004-08-15")
        self.assertNotIn("TSOP", tags)
        self.assertEqual(tags["TIPL"].people, [["producer", "Å. Berg"]])
        self.assertEqual(str(tags["TIT2"]), "Harbour Lights")


if __name__ == "__main__":
    unittest.main()
