#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 at the port, as a development server does: every answer
says not to cache it, so that an edited file shows on the next reload.

    python3 scripts/serve_directory.py PORT FOLDER
"""

import functools
import http.server
import sys


class NoCacheHandler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cache-Control", "no-cache, no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    handler = functools.partial(NoCacheHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
