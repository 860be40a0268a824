"""scripts/serve-web.py, the page's server, run in this process on a site folder of its own:
what it answers for paths that name no regular file inside the folder, and that it closes a
connection left idle. No answer may print a traceback."""
import contextlib
import http.client
import importlib.util
import io
import socket
import tempfile
import threading
import unittest
from pathlib import Path

from ctest_rows import main

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "serve-web.py"
PAGE = """<!DOCTYPE html><meta http-equiv="Content-Security-Policy" content="default-src 'self'">"""
IDLE_SECONDS = 0.5


def load_script():
    found = importlib.util.spec_from_file_location("serve_web", SCRIPT)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class ServeWebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.serve_web = load_script()
        cls.serve_web.PageHandler.timeout = IDLE_SECONDS
        cls.work = tempfile.TemporaryDirectory()
        work = Path(cls.work.name)
        site = work / "site"
        (site / "bare").mkdir(parents=True)
        (site / "web").mkdir()
        (site / "index.html").write_text(PAGE)
        (site / "web" / "index.html").write_text(PAGE)
        (site / "page.js").write_text("export {};\n")
        (site / "bare" / "note.txt").write_text("a file in a folder with no index\n")
        (work / "secret.txt").write_text("outside the site\n")
        (site / "out.txt").symlink_to(work / "secret.txt")
        (site / "outside").symlink_to(work)
        (site / "inside.js").symlink_to(site / "page.js")
        cls.errors = io.StringIO()
        cls.server = cls.serve_web.make_server(site, 0)
        cls.port = cls.server.server_address[1]
        cls.thread = threading.Thread(target=cls.serve, daemon=True)
        cls.thread.start()

    @classmethod
    def serve(cls):
        with contextlib.redirect_stderr(cls.errors):
            cls.server.serve_forever()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.work.cleanup()

    def tearDown(self):
        self.assertEqual(self.errors.getvalue(), "")

    def get(self, path):
        """The status and body of a GET of `path`, sent as it is."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        connection.putrequest("GET", path, skip_accept_encoding=True)
        connection.endheaders()
        reply = connection.getresponse()
        body = reply.read()
        connection.close()
        return reply.status, body

    def test_what_each_path_is_answered_with(self):
        cases = [
            ("/", 200),
            ("/index.html", 200),
            ("/page.js?version=2", 200),
            ("/inside.js", 200),  # a link to a file inside the folder
            ("/web/", 200),
            ("/web", 200),
            ("/out.txt", 404),  # a link to a file outside
            ("/outside/secret.txt", 404),  # through a link to a folder outside
            ("/bare/", 404),  # no listing of a folder with no index
            ("/bare", 404),
            ("/bare/note.txt", 200),
            ("/missing.js", 404),
            ("/../secret.txt", 404),
            ("/%2e%2e/secret.txt", 404),
            ("/page.js%00.html", 400),
            ("/%00", 400),
            ("/%zz", 400),
            ("/%ff", 400),  # not UTF-8
        ]
        for path, status in cases:
            with self.subTest(path=path):
                got, body = self.get(path)
                self.assertEqual(got, status, body[:200])
                self.assertNotIn(b"outside the site", body)

    def test_an_idle_connection_is_closed(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as idle:
            idle.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")  # never finished
            # Closed by the server within its idle time, long before this socket's own timeout.
            self.assertEqual(idle.recv(1024), b"", "the server answered a request never sent")
        status, _ = self.get("/")
        self.assertEqual(status, 200)


if __name__ == "__main__":
    main(verbosity=2)
