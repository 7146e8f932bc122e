"""Names, calls, puts with arguments, optional arguments, default members, enumeration and
the constants of the type library, all through late binding."""
import os
import unittest

from quenbrook_test_support import C, PROGID, TAG_CLSID, SampleTest, quenbrook, strip_mark


class NamesTest(SampleTest):
    def test_names_match_without_regard_to_case(self):
        tag = self.linked_tag()
        for spelling in ("Title", "title", "TITLE", "tItLe"):
            with self.subTest(spelling):
                self.assertEqual(strip_mark(getattr(tag, spelling)), "Harbour Lights")
        tag.artist = "Lower"
        self.assertEqual(strip_mark(tag.ARTIST), "Lower")
        self.assertEqual(tag.findframe(C.ID3_TITLE).framename, "Title/songname/content description")

    def test_unknown_names_are_attribute_errors(self):
        tag = self.linked_tag()
        self.assertFalse(hasattr(tag, "NoSuchMember"))
        with self.assertRaises(AttributeError) as caught:
            tag.NoSuchMember = 1
        self.assertIn("'NoSuchMember'", str(caught.exception))
        self.assertIn("IVellumTag", str(caught.exception))
        self.assertFalse(hasattr(tag, "__array__"))

    def test_dir_lists_the_members(self):
        names = dir(self.linked_tag())
        for member in ("Title", "FindFrame", "Count", "Item", "SaveV2Tag", "PlayCount"):
            self.assertIn(member, names)
        self.assertNotIn("_NewEnum", names)  # restricted
        self.assertIn("FrameName", dir(self.linked_tag().Item(0)))

    def test_dispatch_by_class_id_and_by_proxy(self):
        tag = quenbrook.Dispatch(TAG_CLSID)
        tag.Link(self.sample())
        self.assertEqual(strip_mark(tag.Title), "Harbour Lights")
        self.assertIs(quenbrook.Dispatch(tag), tag)


class EveryMemberTest(SampleTest):
    def test_every_listed_member_is_reachable(self):
        tag = self.linked_tag()
        frame = tag.FindFrame(C.ID3_TITLE, False)
        field = frame.Field(C.ID3_FIELD_TEXT)
        refused = set()
        for name, object_ in (("tag", tag), ("frame", frame), ("field", field)):
            for member in dir(object_):
                with self.subTest(object=name, member=member):
                    try:
                        value = getattr(object_, member)
                    except quenbrook.error:
                        refused.add((name, member))
                        continue
                    self.assertIsInstance(value, (str, int, float, bool, bytes, type(None), quenbrook.Proxy,
                                                  quenbrook.Member, type(tag.LastPlayed)))
        # Properties that can only be put, and the binary data of a text field.
        self.assertEqual(refused, {("tag", "Padding"), ("tag", "UnSync"), ("field", "Binary")})

    def test_data_copied_to_and_from_files(self):
        tag = self.linked_tag()
        data = tag.FindFrame(C.ID3_PICTURE).Field(C.ID3_FIELD_DATA)
        source = os.path.join(self.directory, "cover é.png")
        with open(source, "wb") as out:
            out.write(b"\x89PNG picture bytes")
        data.CopyDataFromFile(source)
        self.assertEqual(data.Binary, b"\x89PNG picture bytes")
        target = os.path.join(self.directory, "copy.bin")
        data.CopyDataToFile(target)
        with open(target, "rb") as copied:
            self.assertEqual(copied.read(), b"\x89PNG picture bytes")


class CallsTest(SampleTest):
    def test_methods_are_bound_members(self):
        tag = self.linked_tag()
        save = tag.SaveV2Tag
        self.assertIsInstance(save, quenbrook.Member)
        self.assertIsNone(save())
        self.assertIsInstance(tag.PlayCount, quenbrook.Member)  # a property that takes arguments

    def test_property_get_with_arguments(self):
        tag = self.linked_tag()
        self.assertEqual(tag.Item(1).Field(C.ID3_FIELD_TEXT).Text(1), "The Quenbrook Players")
        self.assertEqual(tag.PlayCount("nobody@example.org"), 0)

    def test_put_with_arguments_is_spelled_set(self):
        tag = self.linked_tag()
        tag.SetPlayCount("a@b.c", 5)
        tag.setpopularity("a@b.c", 196)
        self.assertEqual(tag.PlayCount("a@b.c"), 5)
        self.assertEqual(tag.Popularity("a@b.c"), 196)
        field = tag.Item(0).Field(C.ID3_FIELD_TEXT)
        field.SetText(1, "Renamed")
        self.assertEqual(field.Text(1), "Renamed")
        with self.assertRaises(TypeError):
            tag.SetPlayCount()
        self.assertFalse(hasattr(tag, "SetNoSuchMember"))

    def test_put_only_property(self):
        tag = self.linked_tag()
        tag.Padding = False
        with self.assertRaises(quenbrook.error) as caught:
            tag.Padding
        self.assertIn("cannot be read", caught.exception.description)

    def test_optional_arguments_left_out(self):
        tag = self.linked_tag()
        count = len(tag)
        # CreateNewIfNotFound defaults to true.
        self.assertIsNotNone(tag.FindFrame(C.ID3_BPM))
        self.assertEqual(len(tag), count + 1)
        self.assertIsNotNone(tag.FindFrameString(C.ID3_COMPOSER, C.ID3_FIELD_TEXT, "Someone"))
        self.assertEqual(len(tag), count + 2)
        self.assertIsNotNone(tag.FindFrameString(C.ID3_LYRICIST, C.ID3_FIELD_TEXT, "Other", quenbrook.Missing))
        self.assertEqual(len(tag), count + 3)
        self.assertIsNone(tag.FindFrameString(C.ID3_PUBLISHER, C.ID3_FIELD_TEXT, "x", False))

    def test_missing_required_argument(self):
        tag = self.linked_tag()
        with self.assertRaises(quenbrook.error) as caught:
            tag.FindFrame()
        self.assertIn("'FindFrame'", caught.exception.description)


class DefaultMemberTest(SampleTest):
    def test_len_is_count_and_index_is_item(self):
        tag = self.linked_tag()
        self.assertEqual(len(tag), tag.Count)
        self.assertEqual(len(tag), 8)
        self.assertEqual(tag[0].FrameName, tag.Item(0).FrameName)
        self.assertEqual(tag(2).ID, C.ID3_ALBUM)

    def test_default_member_of_a_field_with_a_put(self):
        field = self.linked_tag()[0].Field(C.ID3_FIELD_TEXT)
        self.assertEqual(field[1], "Harbour Lights")  # Text(1)
        field[1] = "Indexed"
        self.assertEqual(field.Text(1), "Indexed")

    def test_proxies_are_true_even_without_count(self):
        field = self.linked_tag()[0].Field(C.ID3_FIELD_TEXT)
        self.assertTrue(field)

    def test_identity(self):
        tag = self.linked_tag()
        self.assertEqual(tag, tag)
        self.assertNotEqual(tag, quenbrook.Dispatch(PROGID))
        self.assertEqual(len({tag, tag}), 1)


class EnumerationTest(SampleTest):
    def test_for_walks_the_frames_in_order(self):
        tag = self.linked_tag()
        ids = [frame.ID for frame in tag]
        self.assertEqual(ids, [tag.Item(i).ID for i in range(len(tag))])
        self.assertEqual(ids[:6], [C.ID3_TITLE, C.ID3_LEADARTIST, C.ID3_ALBUM, C.ID3_YEAR, C.ID3_TRACKNUM,
                                   C.ID3_CONTENTTYPE])
        self.assertTrue(all(isinstance(frame, quenbrook.Proxy) for frame in tag))

    def test_each_iteration_starts_anew(self):
        tag = self.linked_tag()
        self.assertEqual(len(list(tag)), len(list(tag)))

    def test_enumerator_of_new_enum(self):
        tag = self.linked_tag()
        items = tag._NewEnum
        self.assertIsInstance(items, quenbrook.Enumerator)
        self.assertEqual(next(items).ID, C.ID3_TITLE)
        self.assertEqual(len(list(items)), len(tag) - 1)
        self.assertEqual(list(items), [])

    def test_an_empty_tag(self):
        tag = quenbrook.Dispatch(PROGID)
        self.assertEqual(list(tag), [])
        self.assertEqual(len(tag), 0)

    def test_frames_added_while_walking_are_seen(self):
        tag = self.linked_tag()
        seen = 0
        for frame in tag:
            if seen == 0:
                tag.FindFrame(C.ID3_BPM, True)
            seen += 1
        self.assertEqual(seen, 9)


class ConstantsTest(unittest.TestCase):
    def test_enumeration_constants(self):
        cases = [("ID3_TITLE", 47), ("ID3_FIELD_TEXT", 2), ("ID3_NOFRAME", 0), ("ID3_LASTFRAMEID", 95),
                 ("ID3_FIELD_DATA", 4), ("ID3_PICTURE", 2)]
        for name, value in cases:
            with self.subTest(name):
                self.assertEqual(getattr(quenbrook.constants, name), value)
        self.assertIn("ID3_TITLE", dir(quenbrook.constants))

    def test_unknown_constant(self):
        self.assertFalse(hasattr(quenbrook.constants, "ID3_NO_SUCH_CONSTANT"))


if __name__ == "__main__":
    unittest.main()
