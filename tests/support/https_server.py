#!/usr/bin/env python3
"""A scripted HTTPS server on 127.0.0.1 for the download tests (driven by https_server.h).

Usage: https_server.py CERT_DIR SERVE_ROOT LOG_FILE

CERT_DIR holds the certificates of make_test_certificates.sh. Four sockets listen on free ports:
  main         server.pem ("localhost" and 127.0.0.1, signed by the test CA)
  other_host   other-host.pem (a name that is not "localhost")
  unknown_ca   stranger.pem ("localhost", signed by a CA that nobody trusts)
  silent       plain TCP that accepts and never answers
Once all of them listen, one line "ports main=P other_host=P unknown_ca=P silent=P" goes to
standard output. Each request head is appended to LOG_FILE, ended by an empty line.

Paths (each answered once, then the connection closes):
  /bytes/N          N bytes of the pattern byte[i] = i % 251
  /files/NAME       the file SERVE_ROOT/NAME
  /status/CODE      that status with its reason phrase and a short body
  /redirect?to=URL  302 with "Location: URL"
  /loop             302 with "Location: /loop", for ever
Query options for /bytes and /files:
  length=none       no content-length; the body ends when the connection closes
  length=TEXT       announce TEXT as the content-length, whatever the body
  chunked           send the body in chunks
  trailer           with chunked: end with trailer fields
  cut=M             send only the first M bytes of the body (no last chunk), then close
  stall=M           send the first M bytes, then nothing more while the client stays
  garbage=M         send the first M bytes, then bytes that are not TLS records
  close=abrupt      close without the TLS close_notify
  headers=stall     read the request and never answer
"""

import os
import socket
import ssl
import sys
import threading
import urllib.parse
from http import HTTPStatus

PATTERN_BLOCK = bytes(i % 251 for i in range(251 * 261))  # a whole number of periods
PIECE = 65536
log_lock = threading.Lock()


def pattern(start, end):
    """The pattern bytes [start, end), in blocks."""
    pos = start
    while pos < end:
        offset = pos % 251
        take = min(end - pos, len(PATTERN_BLOCK) - offset)
        yield PATTERN_BLOCK[offset:offset + take]
        pos += take


def file_pieces(path, start, end):
    with open(path, "rb") as f:
        f.seek(start)
        left = end - start
        while left > 0:
            data = f.read(min(PIECE, left))
            if not data:
                return
            left -= len(data)
            yield data


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(4096)
        if not piece:
            return None
        data += piece
    return data.split(b"\r\n\r\n", 1)[0].decode("latin-1")


def wait_for_close(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def reason(code):
    try:
        return HTTPStatus(code).phrase
    except ValueError:
        return "Unknown"


class Handler:
    def __init__(self, serve_root, log_file):
        self.serve_root = serve_root
        self.log_file = log_file

    def log(self, head):
        with log_lock, open(self.log_file, "a", encoding="latin-1", newline="") as f:
            f.write(head + "\r\n\r\n")

    def handle(self, conn):
        """Answers one request; gives its query options (None when no request came)."""
        head = read_head(conn)
        if head is None:
            return None
        self.log(head)
        target = head.split("\r\n", 1)[0].split(" ")[1]
        url = urllib.parse.urlsplit(target)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = urllib.parse.unquote(url.path)

        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.answer(conn, code, [], [b"status page\n"], 12, query)
        elif path == "/loop":
            self.answer(conn, 302, [("Location", "/loop")], [], 0, query)
        elif path == "/redirect":
            self.answer(conn, 302, [("Location", query["to"])], [], 0, query)
        elif path.startswith("/bytes/"):
            size = int(path[len("/bytes/"):])
            self.send_body(conn, size, lambda s, e: pattern(s, e), query)
        elif path.startswith("/files/"):
            name = os.path.join(self.serve_root, path[len("/files/"):])
            if not os.path.isfile(name):
                self.answer(conn, 404, [], [b"no such file\n"], 13, query)
                return query
            self.send_body(conn, os.path.getsize(name), lambda s, e: file_pieces(name, s, e), query)
        else:
            self.answer(conn, 404, [], [b"unknown path\n"], 13, query)
        return query

    def send_body(self, conn, size, pieces, query):
        if query.get("headers") == "stall":
            wait_for_close(conn)
            return
        stop = size
        for option in ("cut", "stall", "garbage"):
            if option in query:
                stop = min(size, int(query[option]))
        self.answer(conn, 200, [], pieces(0, stop), size, query)
        if "stall" in query:
            wait_for_close(conn)
        elif "garbage" in query:
            raw = socket.socket(fileno=os.dup(conn.fileno()))
            raw.sendall(b"\x17\x03\x03\x00\x10this is not TLS!")
            raw.close()
            wait_for_close(conn)

    def answer(self, conn, code, headers, pieces, size, query):
        chunked = "chunked" in query
        lines = ["HTTP/1.1 %d %s" % (code, reason(code)), "Connection: close",
                 "Content-Type: application/octet-stream"]
        lines += ["%s: %s" % h for h in headers]
        length = query.get("length")
        if chunked:
            lines.append("Transfer-Encoding: chunked")
        elif length is None:
            lines.append("Content-Length: %d" % size)
        elif length != "none":
            lines.append("Content-Length: %s" % length)
        conn.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        for piece in pieces:
            if chunked:
                conn.sendall(b"%x\r\n%s\r\n" % (len(piece), piece))
            else:
                conn.sendall(piece)
        if chunked and "cut" not in query and "stall" not in query and "garbage" not in query:
            trailer = b"X-Checksum: 0\r\nContent-Length: 1\r\n" if "trailer" in query else b""
            conn.sendall(b"0\r\n" + trailer + b"\r\n")


def serve_tls(listener, context, handler):
    def run(conn):
        try:
            tls = context.wrap_socket(conn, server_side=True)
        except (OSError, ssl.SSLError):
            conn.close()
            return
        try:
            query = handler.handle(tls)
            if query is not None and query.get("close") != "abrupt":
                try:
                    tls.unwrap()
                except (OSError, ssl.SSLError, ValueError):
                    pass
        except (OSError, ssl.SSLError):
            pass
        finally:
            tls.close()

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=run, args=(conn,), daemon=True).start()


def serve_silent(listener):
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)  # never read, never answered, never closed


def main():
    cert_dir, serve_root, log_file = sys.argv[1:4]
    contexts = {}
    for name, cert in (("main", "server"), ("other_host", "other-host"),
                       ("unknown_ca", "stranger")):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(cert_dir, cert + ".pem"),
                                os.path.join(cert_dir, cert + ".key"))
        contexts[name] = context
    listeners = {}
    for name in ("main", "other_host", "unknown_ca", "silent"):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind(("127.0.0.1", 0))
        s.listen(64)
        listeners[name] = s
    for name, context in contexts.items():
        threading.Thread(target=serve_tls, args=(listeners[name], context,
                                                 Handler(serve_root, log_file)),
                         daemon=True).start()
    threading.Thread(target=serve_silent, args=(listeners["silent"],), daemon=True).start()
    print("ports " + " ".join("%s=%d" % (n, s.getsockname()[1]) for n, s in listeners.items()),
          flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
