"""Support of the Python host's tests.

Importing it gives the process registry stores of its own in a fresh temporary directory
(QUENBROOK_REGISTRY and QUENBROOK_MACHINE_REGISTRY, removed when the process ends) and registers the server module there
for the current user with vellum, before anything imports quenbrook. Samples are made in
temporary directories of each test.
"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

VELLUM = os.environ["QUENBROOK_TEST_VELLUM"]
SERVER_MODULE = os.environ["QUENBROOK_TEST_MODULE"]
MAKE_SAMPLE = os.environ["QUENBROOK_TEST_MAKE_SAMPLE"]
SOURCE_DIR = os.environ["QUENBROOK_TEST_SOURCE_DIR"]

_temporary_root = tempfile.gettempdir()
_store_directory = tempfile.mkdtemp(prefix="quenbrook-registry-", dir=_temporary_root)
atexit.register(shutil.rmtree, _store_directory, True)
os.environ["QUENBROOK_REGISTRY"] = os.path.join(_store_directory, "store", "registry.db")
os.environ["QUENBROOK_MACHINE_REGISTRY"] = os.path.join(_store_directory, "machine", "registry.db")
for _variable in ("QUENBROOK_REGISTRY", "QUENBROOK_MACHINE_REGISTRY"):
    if not os.environ[_variable].startswith(os.path.join(_temporary_root, "quenbrook-registry-")):
        sys.exit("tests: %s is not a temporary store; refusing to run" % _variable)
subprocess.run([VELLUM, "register", "--user", SERVER_MODULE], check=True, stdout=subprocess.DEVNULL)

import quenbrook  # noqa: E402  (after the store is set)

C = quenbrook.constants  # filled by the first Dispatch below
PROGID = "Quenbrook.VellumTag"
TAG_CLSID = "{7226136B-71C1-4F47-88C1-6D9AF9BEEFF0}"
quenbrook.Dispatch(PROGID)

# HRESULTs as quenbrook.error carries them: signed 32-bit numbers.
def hresult(unsigned):
    return unsigned - (1 << 32) if unsigned & 0x80000000 else unsigned

DISP_E_MEMBERNOTFOUND = hresult(0x80020003)
DISP_E_TYPEMISMATCH = hresult(0x80020005)
DISP_E_OVERFLOW = hresult(0x8002000A)
DISP_E_BADPARAMCOUNT = hresult(0x8002000E)
DISP_E_PARAMNOTOPTIONAL = hresult(0x8002000F)
CO_E_CLASSSTRING = hresult(0x800401F3)
RPC_E_WRONG_THREAD = hresult(0x8001010E)
WRITE_FAULT = hresult(0x8007001D)
E_UNEXPECTED = hresult(0x8000FFFF)
E_INVALIDARG = hresult(0x80070057)


def strip_mark(text):
    """The text properties answer their value after a U+FEFF."""
    return text[1:] if text.startswith("\ufeff") else text


class SampleTest(unittest.TestCase):
    """A temporary directory per test and the README's sample in it (TIT2 "Harbour Lights",
    TPE1, TALB, TYER "2003", TRCK "3/12", TCON "(17)", a comment, an ID3v1 record)."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="quenbrook-python-")
        self.addCleanup(shutil.rmtree, self.directory, True)

    def sample(self, name="song.mp3"):
        path = os.path.join(self.directory, name)
        subprocess.run([MAKE_SAMPLE, path], check=True)
        return path

    def linked_tag(self, path=None):
        tag = quenbrook.Dispatch(PROGID)
        tag.Link(path or self.sample())
        return tag
