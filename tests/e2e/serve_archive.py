#!/usr/bin/env python3
"""Serves files over HTTPS at given paths, as the download host would.

Usage: serve_archive.py CERT KEY LOG_FILE URL_PATH=FILE...

Listens on 127.0.0.1:443. GET or HEAD of a URL_PATH answers 200 with its FILE, read at each
request; any other path, or one whose FILE is not there (the publisher has dropped it), answers
404. Each request line goes to LOG_FILE. Prints "listening" on standard output once
the socket listens, so the caller can wait for it.
"""

import http.server
import os
import shutil
import ssl
import sys


def main():
    cert, key, log_path = sys.argv[1:4]
    files = dict(arg.split("=", 1) for arg in sys.argv[4:])
    log = open(log_path, "a", buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            log.write("%s\n" % (fmt % args))

        def answer(self, body):
            file_path = files.get(self.path)
            if file_path is None or not os.path.isfile(file_path):
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(os.path.getsize(file_path)))
            self.end_headers()
            if body:
                with open(file_path, "rb") as f:
                    shutil.copyfileobj(f, self.wfile, 1 << 20)

        def do_GET(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    class Server(http.server.ThreadingHTTPServer):
        # Each connection's handshake runs on its own thread: a client (or a proxy) that connects
        # and is slow to say hello must not hold up the others, as one in accept() would.
        def finish_request(self, request, client_address):
            try:
                request = context.wrap_socket(request, server_side=True)
            except (OSError, ssl.SSLError):
                request.close()
                return
            super().finish_request(request, client_address)

    server = Server(("127.0.0.1", 443), Handler)
    print("listening", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
