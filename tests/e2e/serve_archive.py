#!/usr/bin/env python3
"""Serves one file over HTTPS at one path, as the download host would.

Usage: serve_archive.py CERT KEY URL_PATH FILE LOG_FILE [PORT]

Listens on 127.0.0.1:PORT (default 443). GET or HEAD of URL_PATH answers 200 with FILE; any
other path answers 404. Each request line goes to LOG_FILE. Prints "listening" on standard
output once the socket listens, so the caller can wait for it.
"""

import http.server
import os
import shutil
import ssl
import sys


def main():
    cert, key, url_path, file_path, log_path = sys.argv[1:6]
    port = int(sys.argv[6]) if len(sys.argv) > 6 else 443
    size = os.path.getsize(file_path)
    log = open(log_path, "a", buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            log.write("%s\n" % (fmt % args))

        def answer(self, body):
            if self.path != url_path:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/zip")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            if body:
                with open(file_path, "rb") as f:
                    shutil.copyfileobj(f, self.wfile, 1 << 20)

        def do_GET(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
