"""Failures raise quenbrook.error with the status and the error record the member left."""
import os
import unittest

from quenbrook_test_support import (C, CO_E_CLASSSTRING, DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL,
                                    DISP_E_TYPEMISMATCH, E_INVALIDARG, E_UNEXPECTED, WRITE_FAULT, SampleTest, hresult, quenbrook,
                                    strip_mark)

REGDB_E_CLASSNOTREG = hresult(0x80040154)


class ErrorRecordTest(SampleTest):
    def test_the_members_own_record(self):
        path = self.sample()
        tag = self.linked_tag(path)
        os.unlink(path)
        try:
            tag.Title = "Never written"
        except quenbrook.error as e:
            error = e
        else:
            self.fail("the put of a deleted file succeeded")
        self.assertIsInstance(error, Exception)
        self.assertEqual(error.scode, WRITE_FAULT)
        self.assertEqual(error.description,
                         "The linked file could not be written: it was deleted or replaced after it was linked")
        self.assertTrue(error.source.startswith("Quenbrook.VellumTag"), error.source)
        self.assertEqual(error.helpfile, "")
        self.assertIsInstance(error.helpcontext, int)
        self.assertEqual(str(error), error.source + ": " + error.description + " (0x8007001D)")
        # The change stays in memory; the object goes on working.
        self.assertEqual(strip_mark(tag.Title), "Never written")

    def test_unexpected_failure_with_record(self):
        tag = self.linked_tag()
        with self.assertRaises(quenbrook.error) as caught:
            tag.FindFrameString(C.ID3_TITLE, 99, "x")
        self.assertEqual(caught.exception.scode, E_UNEXPECTED)
        self.assertNotEqual(caught.exception.description, "")
        self.assertTrue(caught.exception.source.startswith("Quenbrook.VellumTag"))


class RefusedValueTest(SampleTest):
    def test_values_a_frame_cannot_hold_are_refused_with_the_reason(self):
        tag = self.linked_tag()
        title = tag.Item(0).Field(C.ID3_FIELD_TEXTENC)
        cases = [
            ("Quenbrook.VellumTag", "a rating outside 0 to 255", lambda: tag.SetPopularity("a@b.c", 300)),
            ("Quenbrook.VellumTag", "a negative play count", lambda: tag.SetPlayCount("a@b.c", -1)),
            ("Quenbrook.VellumTag", "a negative track number", lambda: setattr(tag, "Track", -3)),
            ("Quenbrook.VellumTag", "a genre outside the name table (0 to 147)", lambda: setattr(tag, "Genre", 148)),
            ("Quenbrook.VellumField", "a text encoding outside 0 to 3", lambda: setattr(title, "Long", 4)),
        ]
        for source, why, put in cases:
            with self.subTest(why):
                with self.assertRaises(quenbrook.error) as caught:
                    put()
                self.assertEqual(caught.exception.scode, E_INVALIDARG)
                self.assertEqual(caught.exception.description, "The value was refused: " + why)
                self.assertTrue(caught.exception.source.startswith(source), caught.exception.source)
        self.assertFalse(tag.HasChanged)


class CallErrorTest(SampleTest):
    def test_failures_of_invoke_say_what_went_wrong(self):
        tag = self.linked_tag()
        cases = [
            ("too many arguments", lambda: tag.Item(1, 2), DISP_E_BADPARAMCOUNT, "'Item': wrong number of arguments"),
            ("too few arguments", lambda: tag.Item(), DISP_E_BADPARAMCOUNT, "'Item': wrong number of arguments"),
            ("argument of the wrong type", lambda: tag.Item("first"), DISP_E_TYPEMISMATCH,
             "'Item': argument 1 has the wrong type"),
            ("fourth argument of the wrong type",
             lambda: tag.FindFrameString(C.ID3_TITLE, C.ID3_FIELD_TEXT, "x", "maybe"), DISP_E_TYPEMISMATCH,
             "'FindFrameString': argument 4 has the wrong type"),
            ("value of the wrong type", lambda: setattr(tag, "Genre", "Jazz!"), DISP_E_TYPEMISMATCH,
             "'Genre': the value assigned has the wrong type"),
            ("required argument left out", lambda: tag.FindFrameString(C.ID3_TITLE, quenbrook.Missing, "x"),
             DISP_E_PARAMNOTOPTIONAL, "'FindFrameString': a required argument is missing"),
        ]
        for name, call, status, description in cases:
            with self.subTest(name):
                with self.assertRaises(quenbrook.error) as caught:
                    call()
                self.assertEqual(caught.exception.hresult, status)
                self.assertEqual(caught.exception.description, description)
                self.assertIn(description, str(caught.exception))
        self.assertEqual(strip_mark(tag.Title), "Harbour Lights")


class DispatchErrorTest(unittest.TestCase):
    def test_classes_that_cannot_be_made(self):
        cases = [
            ("unknown ProgID", "No.Such.Class", CO_E_CLASSSTRING, "No.Such.Class"),
            ("malformed class ID", "{not-a-guid}", CO_E_CLASSSTRING, "{not-a-guid}"),
            ("unregistered class ID", "{00000000-0000-0000-0000-0000000000A1}", REGDB_E_CLASSNOTREG,
             "{00000000-0000-0000-0000-0000000000A1}"),
        ]
        for name, argument, status, mentioned in cases:
            with self.subTest(name):
                with self.assertRaises(quenbrook.error) as caught:
                    quenbrook.Dispatch(argument)
                self.assertEqual(caught.exception.hresult, status)
                self.assertIn(mentioned, caught.exception.description)

    def test_dispatch_takes_text(self):
        with self.assertRaises(TypeError):
            quenbrook.Dispatch(42)


if __name__ == "__main__":
    unittest.main()
