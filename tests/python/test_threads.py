"""The module on more than one thread: each thread initialises the platform for itself and
makes its own objects; an object used from another thread is refused."""
import threading
import unittest

import mutagen.id3

from quenbrook_test_support import C, PROGID, RPC_E_WRONG_THREAD, SampleTest, quenbrook, strip_mark


def on_thread(work):
    """Runs work() on a new thread; answers what it returned, raises what it raised."""
    outcome = {}

    def run():
        try:
            outcome["value"] = work()
        except BaseException as e:  # handed to the caller
            outcome["error"] = e

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome.get("value")


class SecondThreadTest(SampleTest):
    def test_a_second_thread_edits_a_file(self):
        path = self.sample()

        def edit():
            tag = quenbrook.Dispatch(PROGID)
            tag.Link(path)
            tag.Title = "From the second thread"
            tag.SetPlayCount("t@b.c", 2)
            tag.SaveV2Tag()
            return strip_mark(tag.Title), [frame.ID for frame in tag]

        title, ids = on_thread(edit)
        self.assertEqual(title, "From the second thread")
        self.assertIn(C.ID3_POPULARIMETER, ids)
        self.assertEqual(str(mutagen.id3.ID3(path)["TIT2"]), "From the second thread")
        # The main thread goes on with objects of its own.
        self.assertEqual(strip_mark(self.linked_tag(path).Title), "From the second thread")

    def test_threads_at_once(self):
        paths = [self.sample("song%d.mp3" % i) for i in range(4)]
        failures = []

        def work(index):
            try:
                tag = quenbrook.Dispatch(PROGID)
                for round in range(20):
                    tag.Clear()  # Link adds the file's frames to those the tag holds
                    tag.Link(paths[index])
                    tag.Title = "Thread %d round %d" % (index, round)
                    if strip_mark(tag.Title) != "Thread %d round %d" % (index, round) or len(list(tag)) != 8:
                        failures.append((index, round))
            except Exception as e:
                failures.append((index, e))

        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        for index, path in enumerate(paths):
            self.assertEqual(str(mutagen.id3.ID3(path)["TIT2"]), "Thread %d round 19" % index)

    def test_objects_of_another_thread_are_refused(self):
        tag = self.linked_tag()
        frame = tag.Item(0)
        items = tag._NewEnum
        play_count = tag.PlayCount
        other_tag = on_thread(lambda: quenbrook.Dispatch(PROGID))
        path = self.sample("other.mp3")

        def pass_as_argument():
            picture = self.linked_tag(path).FindFrame(C.ID3_PICTURE).Field(C.ID3_FIELD_DATA)
            picture.Binary = tag

        uses = [
            ("property get", lambda: tag.Title),
            ("property put", lambda: setattr(tag, "Title", "x")),
            ("call", lambda: frame.Field(C.ID3_FIELD_TEXT)),
            ("bound member", lambda: play_count("a@b.c")),
            ("len", lambda: len(tag)),
            ("iteration", lambda: list(tag)),
            ("enumerator", lambda: next(items)),
            ("passed as an argument", pass_as_argument),
        ]
        for name, use in uses:
            with self.subTest(name):
                with self.assertRaises(quenbrook.error) as caught:
                    on_thread(use)
                self.assertEqual(caught.exception.hresult, RPC_E_WRONG_THREAD)
        with self.assertRaises(quenbrook.error) as caught:
            other_tag.Count
        self.assertEqual(caught.exception.hresult, RPC_E_WRONG_THREAD)
        self.assertIn("another thread", on_thread(lambda: repr(tag)))
        # The owner goes on using them.
        self.assertEqual(strip_mark(tag.Title), "Harbour Lights")
        self.assertEqual(next(items).ID, C.ID3_TITLE)

    def test_objects_outlive_the_thread_that_made_them(self):
        path = self.sample()

        def make():
            tag = quenbrook.Dispatch(PROGID)
            tag.Link(path)
            return tag, tag.Item(0)

        kept = on_thread(make)
        del kept  # released on this thread, after the other one ended
        self.assertEqual(len(self.linked_tag(path)), 8)


if __name__ == "__main__":
    unittest.main()
