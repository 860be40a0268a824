"""What the package's browser tests share: a folder served on the loopback, every path asked
for kept, and Debian's headless Chromium driven through Selenium."""
import http.server
import os
import tempfile
import threading
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = next(p for p in ("/usr/lib/chromium/chromium", "/usr/bin/chromium") if Path(p).exists())


class Site(http.server.ThreadingHTTPServer):
    """`folder` on a free port of the loopback, every path asked for kept, until `close`."""

    def __init__(self, folder):
        self.requested = []
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {
                ".wasm": "application/wasm",
                ".js": "text/javascript",
                ".mjs": "text/javascript",
                ".html": "text/html",
                ".json": "application/json",
                "": "application/octet-stream",
            }

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(folder), **kwargs)

            def do_GET(self):
                site.requested.append(self.path)
                super().do_GET()

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server_address[1]}/"
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def close(self):
        self.shutdown()
        self.server_close()


def start_chromium(chromedriver):
    """A headless Chromium with a profile of its own, and that profile's folder."""
    profile = tempfile.mkdtemp(prefix="pelmora-js-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in [
        "--headless=new",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        f"--user-data-dir={profile}",
    ]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(options=options, service=Service(chromedriver)), profile
