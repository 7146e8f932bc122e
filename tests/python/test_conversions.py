"""Each conversion between Python values and VARIANTs, both ways, through real members."""
import datetime
import unittest

import mutagen.id3

from quenbrook_test_support import C, DISP_E_OVERFLOW, DISP_E_TYPEMISMATCH, SampleTest, quenbrook, strip_mark


class TextTest(SampleTest):
    CASES = [
        ("ascii", "Harbour Lights"),
        ("empty", ""),
        ("latin and bmp", "Grüße ☃ – ok"),
        ("surrogate pair", "emoji \U0001F600 and \U00010348"),
        ("lone high surrogate", "a\ud800b"),
        ("lone low surrogate", "a\udc00b"),
        ("lone surrogate at the end", "end\udbff"),
        ("a byte-order mark inside", "x\ufeffy"),
    ]

    def test_str_to_bstr_and_back(self):
        tag = self.linked_tag()
        for name, text in self.CASES:
            with self.subTest(name):
                tag.Title = text
                self.assertEqual(tag.Title, "\ufeff" + text)
                # The frame's own field, which keeps the text as it was put.
                field = tag.FindFrame(C.ID3_TITLE, False).Field(C.ID3_FIELD_TEXT)
                self.assertEqual(strip_mark(field.Text(1)), text)

    def test_bstr_from_a_file_another_program_wrote(self):
        path = self.sample()
        tags = mutagen.id3.ID3(path)
        tags.add(mutagen.id3.TIT2(encoding=1, text=["Wave \U0001F30A über"]))
        tags.save(path, v2_version=3)
        self.assertEqual(strip_mark(self.linked_tag(path).Title), "Wave \U0001F30A über")

    def test_str_reaches_the_file(self):
        path = self.sample()
        tag = self.linked_tag(path)
        tag.Artist = "Ψ \U0001F3B5"
        self.assertEqual(str(mutagen.id3.ID3(path)["TPE1"]), "Ψ \U0001F3B5")

    def test_a_field_text_put_keeps_characters_its_encoding_lacks(self):
        path = self.sample()
        tag = self.linked_tag(path)
        text = tag.FindFrame(C.ID3_COMPOSER, True).Field(C.ID3_FIELD_TEXT)
        text.SetText(1, "日本 Grieg")
        self.assertEqual(text.Text(1), "日本 Grieg")
        genre = tag.FindFrame(C.ID3_CONTENTTYPE, True).Field(C.ID3_FIELD_TEXT)
        genre.SetText(1, "Rock")
        genre.SetText(2, "Blues")
        self.assertEqual((genre.NumTextItems, genre.Text(1), genre.Text(2)), (2, "Rock", "Blues"))
        tag.SaveV2Tag()
        saved = mutagen.id3.ID3(path)
        self.assertEqual(saved["TCOM"].text, ["日本 Grieg"])
        self.assertEqual(saved["TCON"].text, ["Rock", "Blues"])


class NumberTest(SampleTest):
    def test_int_both_ways(self):
        tag = self.linked_tag()
        for value in (0, 7, 2**31 - 1):
            with self.subTest(value):
                tag.SetPlayCount("a@b.c", value)
                read = tag.PlayCount("a@b.c")
                self.assertIs(type(read), int)
                self.assertEqual(read, value)
        tag.Track = 11
        self.assertEqual(tag.Track, 11)

    def test_other_integer_kinds(self):
        class Index:
            def __index__(self):
                return 9

        tag = self.linked_tag()
        tag.Track = Index()
        self.assertEqual(tag.Track, 9)

    def test_short_member(self):
        tag = self.linked_tag()
        tag.SetPopularity("a@b.c", 200)
        self.assertEqual(tag.Popularity("a@b.c"), 200)

    def test_ranges_are_checked(self):
        tag = self.linked_tag()
        cases = [
            ("short member given 70000", lambda: tag.SetPopularity("a@b.c", 70000)),
            ("long member given 2**31", lambda: setattr(tag, "Genre", 2**31)),
            ("long member given -2**40", lambda: setattr(tag, "Track", -2**40)),
        ]
        for name, call in cases:
            with self.subTest(name):
                with self.assertRaises(quenbrook.error) as caught:
                    call()
                self.assertEqual(caught.exception.hresult, DISP_E_OVERFLOW)
                self.assertIn("out of range", caught.exception.description)
        with self.assertRaises(OverflowError):
            tag.Track = 2**64
        self.assertEqual(tag.Track, 3)

    def test_float_both_ways(self):
        tag = self.linked_tag()
        tag.PercentVolumeAdjust = 87.5
        read = tag.PercentVolumeAdjust
        self.assertIs(type(read), float)
        self.assertEqual(read, 87.5)
        tag.PercentVolumeAdjust = 12  # an int where a double is taken
        self.assertEqual(tag.PercentVolumeAdjust, 12.0)

    def test_text_that_is_no_number(self):
        tag = self.linked_tag()
        with self.assertRaises(quenbrook.error) as caught:
            tag.Track = "seven"
        self.assertEqual(caught.exception.hresult, DISP_E_TYPEMISMATCH)
        self.assertIn("the value assigned has the wrong type", caught.exception.description)


class BoolTest(SampleTest):
    def test_bool_both_ways(self):
        tag = self.linked_tag()
        self.assertIs(tag.HasV2Tag, True)
        frame = tag.Item(0)
        for value in (True, False):
            with self.subTest(value):
                frame.Compressed = value
                self.assertIs(frame.Compressed, value)

    def test_bool_argument(self):
        tag = self.linked_tag()
        self.assertIsNone(tag.FindFrame(C.ID3_BPM, False))
        count = len(tag)
        self.assertIsNotNone(tag.FindFrame(C.ID3_BPM, True))
        self.assertEqual(len(tag), count + 1)


class DateTest(SampleTest):
    # The tag stores dates as text with seven decimals of a day: these times are exact.
    CASES = [
        ("afternoon", datetime.datetime(2024, 5, 6, 18, 0), 45418.75),
        ("midnight", datetime.datetime(2000, 1, 1), 36526.0),
        ("the first day", datetime.datetime(1899, 12, 30, 12, 0), 0.5),
        ("before the first day", datetime.datetime(1899, 12, 29, 6, 0), -1.25),
        ("long before", datetime.datetime(1800, 1, 1, 3, 0), -36522.125),
    ]

    def test_datetime_both_ways(self):
        tag = self.linked_tag()
        for name, when, days in self.CASES:
            with self.subTest(name):
                tag.LastPlayed = when
                self.assertEqual(tag.LastPlayed, when)
                # The day count as the member stores it, read back as a date.
                tag.TagCreated = days
                self.assertEqual(tag.TagCreated, when)

    def test_date_without_time(self):
        tag = self.linked_tag()
        tag.LastPlayed = datetime.date(2021, 3, 4)
        self.assertEqual(tag.LastPlayed, datetime.datetime(2021, 3, 4))

    def test_seconds_and_microseconds_round_to_what_the_tag_keeps(self):
        tag = self.linked_tag()
        when = datetime.datetime(2024, 5, 6, 7, 8, 9, 250000)
        tag.LastPlayed = when
        self.assertLess(abs(tag.LastPlayed - when), datetime.timedelta(milliseconds=5))

    def test_unset_date(self):
        self.assertEqual(self.linked_tag().LastPlayed, datetime.datetime(1899, 12, 30))


class BytesTest(SampleTest):
    def picture_data(self, tag):
        return tag.FindFrame(C.ID3_PICTURE, True).Field(C.ID3_FIELD_DATA)

    def test_bytes_both_ways(self):
        tag = self.linked_tag()
        field = self.picture_data(tag)
        cases = [
            ("bytes", b"\x89PNG\r\n\x1a\n\x00\xff", b"\x89PNG\r\n\x1a\n\x00\xff"),
            ("bytearray", bytearray(b"\x01\x02\x03"), b"\x01\x02\x03"),
            ("memoryview", memoryview(b"abcdef")[1:4], b"bcd"),
            ("every byte", bytes(range(256)), bytes(range(256))),
        ]
        for name, value, expected in cases:
            with self.subTest(name):
                field.Binary = value
                read = field.Binary
                self.assertIs(type(read), bytes)
                self.assertEqual(read, expected)

    def test_bytes_reach_the_file(self):
        path = self.sample()
        tag = self.linked_tag(path)
        frame = tag.FindFrame(C.ID3_PICTURE, True)
        frame.Field(C.ID3_FIELD_MIMETYPE).SetText(1, "image/png")
        frame.Field(C.ID3_FIELD_DATA).Binary = b"\x89PNG-data"
        tag.SaveV2Tag()
        self.assertEqual(mutagen.id3.ID3(path).getall("APIC")[0].data, b"\x89PNG-data")

    def test_bytes_from_a_file_another_program_wrote(self):
        path = self.sample()
        tags = mutagen.id3.ID3(path)
        tags.add(mutagen.id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=b"\xff\xd8\xff\x00jpeg"))
        tags.save(path, v2_version=3)
        data = self.linked_tag(path).FindFrame(C.ID3_PICTURE, False).Field(C.ID3_FIELD_DATA).Binary
        self.assertEqual(data, b"\xff\xd8\xff\x00jpeg")


class EmptyAndObjectTest(SampleTest):
    def test_none_and_vt_empty(self):
        tag = self.linked_tag()
        self.assertIsNone(tag.Clear())  # a method without a value answers VT_EMPTY
        tag = self.linked_tag()
        tag.Album = None  # VT_EMPTY is the empty text to a text member
        self.assertEqual(strip_mark(tag.Album), "")

    def test_objects_are_proxies(self):
        tag = self.linked_tag()
        frame = tag.Item(0)
        field = frame.Field(C.ID3_FIELD_TEXT)
        for value in (tag, frame, field):
            self.assertIsInstance(value, quenbrook.Proxy)
        self.assertIn("IVellumFrame", repr(frame))
        self.assertIn("IVellumField", repr(field))

    def test_null_object_is_none(self):
        self.assertIsNone(self.linked_tag().FindFrame(C.ID3_BPM, False))

    def test_proxy_passed_as_vt_dispatch(self):
        tag = self.linked_tag()
        field = tag.FindFrame(C.ID3_PICTURE, True).Field(C.ID3_FIELD_DATA)
        # Binary takes a VARIANT and wants bytes: an object arrives as VT_DISPATCH and is
        # refused by the member itself.
        with self.assertRaises(quenbrook.error) as caught:
            field.Binary = tag
        self.assertNotEqual(caught.exception.description, "")

    def test_values_without_a_variant(self):
        tag = self.linked_tag()
        for value in (object(), [1, 2], {"a": 1}, 1j):
            with self.subTest(type(value).__name__):
                with self.assertRaises(TypeError):
                    tag.Title = value


if __name__ == "__main__":
    unittest.main()
