"""What scripts written for Python's COM client on Windows do, unchanged but for the import
of Dispatch: the shape of the error, keyword arguments, help and signatures from the type
library, completion, paths, dates, and other threads running while a call works."""
import ast
import datetime
import fcntl
import inspect
import os
import pathlib
import pydoc
import rlcompleter
import shutil
import subprocess
import tempfile
import threading
import unittest

import mutagen.id3

from quenbrook_test_support import (C, DISP_E_TYPEMISMATCH, E_UNEXPECTED, SERVER_MODULE, VELLUM, WRITE_FAULT,
                                    SampleTest, hresult, quenbrook, strip_mark)

DISP_E_EXCEPTION = hresult(0x80020009)
CO_E_DLLNOTFOUND = hresult(0x800401F8)


class ErrorShapeTest(SampleTest):
    def test_a_members_failure_unpacks_as_the_four_values_of_a_com_error(self):
        path = self.sample()
        tag = self.linked_tag(path)
        os.unlink(path)
        with self.assertRaises(quenbrook.error) as caught:
            tag.Title = "Never written"
        hr, msg, exc, arg = caught.exception.args
        self.assertEqual(hr, DISP_E_EXCEPTION)
        self.assertEqual(msg, "Exception occurred.")
        wcode, source, description, helpfile, helpcontext, scode = exc
        self.assertEqual((wcode, helpfile, helpcontext), (0, None, 0))
        self.assertTrue(source.startswith("Quenbrook.VellumTag"), source)
        self.assertEqual(description,
                         "The linked file could not be written: it was deleted or replaced after it was linked")
        self.assertEqual(scode, WRITE_FAULT)
        self.assertIsNone(arg)
        error = caught.exception
        self.assertEqual((error.hresult, error.strerror, error.excepinfo, error.argerror), (hr, msg, exc, arg))
        self.assertEqual((error.description, error.source, error.scode), (description, source, WRITE_FAULT))

    def test_a_failure_of_the_call_itself_names_the_argument_at_fault(self):
        tag = self.linked_tag()
        cases = [
            ("second of four", lambda: tag.FindFrameString(C.ID3_TITLE, "text", "x", False), 1),
            ("the value assigned", lambda: setattr(tag, "Genre", "Jazz!"), 0),
            ("the value of a put with an argument", lambda: tag.SetPlayCount("a@b.c", "many"), 1),
        ]
        for name, call, position in cases:
            with self.subTest(name):
                with self.assertRaises(quenbrook.error) as caught:
                    call()
                self.assertEqual(caught.exception.args,
                                 (DISP_E_TYPEMISMATCH, "Type mismatch.", None, position))

    def test_the_args_of_an_error_compare_with_hresults(self):
        tag = self.linked_tag()
        try:
            tag.FindFrameString(C.ID3_TITLE, 99, "x")
        except quenbrook.error as e:
            self.assertEqual(e.args[0], DISP_E_EXCEPTION)
            self.assertEqual(e.excepinfo[5], E_UNEXPECTED)
        else:
            self.fail("no error")


class KeywordArgumentTest(SampleTest):
    def test_arguments_by_the_type_librarys_names(self):
        tag = self.linked_tag()
        count = len(tag)
        cases = [
            ("every one by name", lambda: tag.FindFrame(FrameID=C.ID3_BPM, CreateNewIfNotFound=False), None),
            ("in another case", lambda: tag.findframe(frameid=C.ID3_BPM, createnewifnotfound=False), None),
            ("after positional ones",
             lambda: tag.FindFrameString(C.ID3_TITLE, FieldType=C.ID3_FIELD_TEXT, FindString="Harbour Lights",
                                         CreateNewIfNotFound=False), "Harbour Lights"),
            ("an optional one skipped by name",
             lambda: tag.FindFrameINT32(FrameID=C.ID3_TRACKNUM, FieldType=C.ID3_FIELD_TEXT, FindVal=99,
                                        CreateNewIfNotFound=False), None),
            ("a property's argument", lambda: tag.PlayCount(EMailAddress="nobody@example.org"), 0),
        ]
        for name, call, expected in cases:
            with self.subTest(name):
                result = call()
                if isinstance(result, quenbrook.Proxy):
                    result = strip_mark(result.Field(C.ID3_FIELD_TEXT).Text(1))
                self.assertEqual(result, expected)
        self.assertEqual(len(tag), count)
        tag.SetPlayCount(EMailAddress="a@b.c", value=5)
        self.assertEqual(tag.PlayCount("a@b.c"), 5)

    def test_an_optional_argument_left_out_takes_its_default(self):
        tag = self.linked_tag()
        count = len(tag)
        self.assertIsNotNone(tag.FindFrameString(FrameID=C.ID3_COMPOSER, FieldType=C.ID3_FIELD_TEXT,
                                                 FindString="Someone"))
        self.assertEqual(len(tag), count + 1)

    def test_keywords_that_do_not_fit_are_type_errors(self):
        tag = self.linked_tag()
        cases = [
            ("no such parameter", lambda: tag.FindFrame(FrameId=C.ID3_TITLE, Create=False), "no parameter 'Create'"),
            ("given twice", lambda: tag.FindFrame(C.ID3_TITLE, frameid=C.ID3_TITLE), "more than one value"),
        ]
        for name, call, message in cases:
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    call()
                self.assertIn(message, str(caught.exception))


class DocumentationTest(SampleTest):
    def test_signatures_come_from_the_type_library(self):
        tag = self.linked_tag()
        cases = [
            (tag.FindFrame, "(FrameID: 'int', CreateNewIfNotFound: 'bool' = True) -> 'IVellumFrame'"),
            (tag.PlayCount, "(EMailAddress: 'str | os.PathLike[str]') -> 'int'"),
            (tag.SetPlayCount, "(EMailAddress: 'str | os.PathLike[str]', value: 'int') -> 'None'"),
            (tag.SaveV2Tag, "() -> 'None'"),
        ]
        for member, signature in cases:
            with self.subTest(member.__name__):
                self.assertEqual(str(inspect.signature(member)), signature)

    def test_help_shows_the_members_help_string(self):
        tag = self.linked_tag()
        self.assertEqual(tag.FindFrame.__doc__.splitlines()[-1], "method FindFrame")
        shown = pydoc.render_doc(tag.FindFrameString, renderer=pydoc.plaintext)
        self.assertIn("FindFrameString(FrameID: 'int', FieldType: 'int', FindString", shown)
        self.assertIn("method FindFrameString", shown)


class CompletionTest(SampleTest):
    def test_a_write_only_property_is_absent_to_getattr_with_a_default(self):
        tag = self.linked_tag()
        self.assertIsNone(getattr(tag, "Padding", None))
        self.assertFalse(hasattr(tag, "UnSync"))
        with self.assertRaises(AttributeError):
            tag.Padding
        tag.Padding = False  # still assignable

    def test_tab_completion_lists_the_members(self):
        tag = self.linked_tag()
        completer = rlcompleter.Completer({"t": tag})
        found = []
        state = 0
        while (match := completer.complete("t.", state)) is not None:
            found.append(match)
            state += 1
        for member in ("t.Title", "t.Padding", "t.FindFrame(", "t.Count"):
            self.assertIn(member, found)
        self.assertTrue({"Title", "Padding", "FindFrame", "SaveV2Tag"} <= set(dir(tag)))


class StubTest(SampleTest):
    def test_the_stub_beside_the_package_lists_every_member(self):
        folder = os.path.dirname(quenbrook.__file__)
        self.assertTrue(os.path.isfile(os.path.join(folder, "py.typed")))
        with open(os.path.join(folder, "__init__.pyi"), encoding="utf-8") as stub:
            tree = ast.parse(stub.read())
        classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}

        def members(name):
            found = set()
            for node in classes[name].body:
                if isinstance(node, ast.FunctionDef):
                    found.add(node.name)
                elif isinstance(node, ast.AnnAssign):
                    found.add(node.target.id)
            return found

        tag = self.linked_tag()
        frame = tag.FindFrame(C.ID3_TITLE, False)
        for name, object_ in (("IVellumTag2", tag), ("IVellumFrame2", frame), ("IVellumField", frame.Field(2))):
            with self.subTest(name):
                self.assertTrue(set(dir(object_)) <= members(name), set(dir(object_)) - members(name))
        self.assertIn("SetPlayCount", members("IVellumTag2"))
        self.assertIn("TagVersion", members("IVellumTag2"))
        self.assertIn("ID3_TITLE", members("Constants"))
        returns = {ast.unparse(node.args.args[0].annotation): ast.unparse(node.returns)
                   for node in tree.body if isinstance(node, ast.FunctionDef) and node.name == "Dispatch"}
        self.assertEqual(returns["Literal['Quenbrook.VellumTag', '{7226136B-71C1-4F47-88C1-6D9AF9BEEFF0}']"],
                         "IVellumTag2")


class PathTest(SampleTest):
    def test_paths_are_accepted_where_text_is(self):
        path = pathlib.Path(self.sample("é song.mp3"))
        tag = quenbrook.Dispatch("Quenbrook.VellumTag")
        tag.Link(path)
        self.assertEqual(strip_mark(tag.Title), "Harbour Lights")
        with self.assertRaises(quenbrook.error):  # bytes are binary data, not a path
            tag.Link(os.fsencode(path))
        tag.Clear()
        entry = next(e for e in os.scandir(self.directory) if e.name == "é song.mp3")
        tag.Link(entry)
        self.assertEqual(strip_mark(tag.Title), "Harbour Lights")


class DateTest(SampleTest):
    def test_dates_cross_as_whole_milliseconds_rounded(self):
        tag = self.linked_tag()
        # A ten-millionth of a day, the finest the tag keeps, is 8.64 ms: written as 8.640 ms
        # it rounds to 9 ms on the way in and reads back as 9 ms, not truncated to 8.
        tag.LastPlayed = datetime.datetime(2024, 5, 6, 0, 0, 0, 8640)
        self.assertEqual(tag.LastPlayed, datetime.datetime(2024, 5, 6, 0, 0, 0, 9000))
        tag.LastPlayed = datetime.datetime(2024, 5, 6, 3, 4, 5)
        read = tag.LastPlayed
        self.assertEqual(read.microsecond % 1000, 0)
        self.assertLess(abs(read - datetime.datetime(2024, 5, 6, 3, 4, 5)), datetime.timedelta(milliseconds=5))
        tag.LastPlayed = datetime.datetime(2024, 5, 6, 23, 59, 59, 999700)  # rounds to the next day
        self.assertEqual(tag.LastPlayed, datetime.datetime(2024, 5, 7))


class MissingModuleTest(unittest.TestCase):
    def test_a_module_moved_away_is_named_by_dispatch(self):
        directory = tempfile.mkdtemp(prefix="quenbrook-python-")
        self.addCleanup(shutil.rmtree, directory, True)
        copy = os.path.join(directory, "Quenbrook.so")
        shutil.copy(SERVER_MODULE, copy)
        subprocess.run([VELLUM, "register", "--user", copy], check=True, stdout=subprocess.DEVNULL)
        self.addCleanup(subprocess.run, [VELLUM, "register", "--user", SERVER_MODULE], check=True,
                        stdout=subprocess.DEVNULL)
        os.unlink(copy)
        with self.assertRaises(quenbrook.error) as caught:
            quenbrook.Dispatch("Quenbrook.VellumTag")
        self.assertEqual(caught.exception.scode, CO_E_DLLNOTFOUND)
        self.assertIn(copy, caught.exception.description)
        self.assertIn("register the server again", caught.exception.description)


class InterpreterLockTest(SampleTest):
    def test_other_threads_run_while_a_call_works(self):
        # The save waits for the file's lock, which only another Python thread gives back:
        # were the interpreter lock held during the call, that thread could not run, and the
        # save would give up waiting and fail.
        path = self.sample()
        tag = self.linked_tag(path)
        holder = os.open(path, os.O_RDONLY)
        self.addCleanup(os.close, holder)
        fcntl.flock(holder, fcntl.LOCK_EX)
        started = threading.Event()

        def release():
            started.wait()
            threading.Event().wait(0.2)
            fcntl.flock(holder, fcntl.LOCK_UN)

        thread = threading.Thread(target=release)
        thread.start()
        started.set()
        tag.Title = "Written after the lock"
        thread.join()
        self.assertEqual(str(mutagen.id3.ID3(path)["TIT2"]), "Written after the lock")


if __name__ == "__main__":
    unittest.main()
