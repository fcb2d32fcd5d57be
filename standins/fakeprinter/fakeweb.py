#!/usr/bin/env python3
"""The fake network printer's web side (standard library only).

An HTTPS server on 127.0.0.1 only, on a port it chooses, with the
certificate and key it is given; writes "web=N" and "pid=N" to DIR/webports.
Serves the files of DIR/web (GET /forms/NAME.jpg is DIR/web/forms/NAME.jpg)
with their length, "/formpreview.cgi?form=NAME" as a small page, and the
replies a sound web server never gives:
  /nolength/PATH   the file without a Content-Length (the connection closes)
  /truncated/PATH  a Content-Length one larger than the file, then the file
  /overlong        a Content-Length of 64 MiB and bytes until the peer goes
  /slow            the answer after SLOW seconds
  /redirect        302 to https://192.0.2.7/forms/x.jpg
  /external0.htm   the administrator page: 401 until a request carries the
                   Basic header of ":" and the password of --password-file
                   (an empty password without the option); the number of
                   its requests goes to DIR/logins
With --plain a plain-HTTP listener beside it ("plain=N" in DIR/webports)
logs whatever reaches it to DIR/plainlog and answers 400.
Each request line and its header lines go to DIR/weblog.  Ends after IDLE
seconds without a request, or on SIGTERM.
"""
import argparse
import base64
import http.server
import os
import signal
import ssl
import sys
import threading
import time
import urllib.parse


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dir", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--slow", type=float, default=5.0)
    ap.add_argument("--idle", type=float, default=60.0)
    ap.add_argument("--password-file")
    ap.add_argument("--plain", action="store_true")
    args = ap.parse_args()
    base = os.path.abspath(args.dir)
    files = os.path.join(base, "web")
    log = open(os.path.join(base, "weblog"), "a", buffering=1)
    lock = threading.Lock()
    last = [time.monotonic()]
    password = b""
    if args.password_file:
        with open(args.password_file, "rb") as f:
            password = f.read().rstrip(b"\r\n")
    expected = "Basic " + base64.b64encode(b":" + password).decode()
    logins = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def note(self):
            with lock:
                last[0] = time.monotonic()
                log.write(self.requestline + "\n")
                for k, v in self.headers.items():
                    log.write("%s: %s\n" % (k, v))
                log.write("\n")

        def body_of(self, path):
            full = os.path.realpath(os.path.join(files, path.lstrip("/")))
            if not full.startswith(os.path.realpath(files) + os.sep) or not os.path.isfile(full):
                return None
            with open(full, "rb") as f:
                return f.read()

        def send_plain(self, code, body, length=True, ctype="application/octet-stream"):
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            if length:
                self.send_header("Content-Length", str(len(body)))
            else:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            self.note()
            url = urllib.parse.urlsplit(self.path)
            path = url.path
            if path == "/external0.htm":
                with lock:
                    logins[0] += 1
                    with open(os.path.join(base, "logins.tmp"), "w") as f:
                        f.write("%d\n" % logins[0])
                    os.replace(os.path.join(base, "logins.tmp"), os.path.join(base, "logins"))
                if self.headers.get("Authorization") == expected:
                    return self.send_plain(200, b"<html><body>administrator</body></html>", ctype="text/html")
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="printer"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path == "/formpreview.cgi":
                form = urllib.parse.parse_qs(url.query).get("form", [""])[0]
                page = ("<html><body>form %s</body></html>" % form).encode()
                return self.send_plain(200, page, ctype="text/html")
            if path == "/slow":
                time.sleep(args.slow)
                return self.send_plain(200, b"late")
            if path == "/redirect":
                self.send_response(302)
                self.send_header("Location", "https://192.0.2.7/forms/x.jpg")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path == "/overlong":
                self.send_response(200)
                self.send_header("Content-Length", str(64 * 1024 * 1024))
                self.end_headers()
                chunk = b"\0" * 65536
                try:
                    for _ in range(1024):
                        self.wfile.write(chunk)
                except OSError:
                    pass
                self.close_connection = True
                return
            for prefix in ("/nolength/", "/truncated/"):
                if path.startswith(prefix):
                    body = self.body_of(path[len(prefix) - 1:])
                    if body is None:
                        break
                    if prefix == "/nolength/":
                        return self.send_plain(200, body, length=False)
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body) + 1))
                    self.end_headers()
                    self.wfile.write(body)
                    self.close_connection = True
                    return
            body = self.body_of(path)
            if body is None:
                return self.send_plain(404, b"not found", ctype="text/plain")
            return self.send_plain(200, body, ctype="image/jpeg")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    plain = None
    if args.plain:
        plainlog = open(os.path.join(base, "plainlog"), "a", buffering=1)

        class Plain(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *a):
                pass

            def do_GET(self):
                with lock:
                    last[0] = time.monotonic()
                    plainlog.write(self.requestline + "\n")
                self.send_response(400)
                self.send_header("Content-Length", "0")
                self.end_headers()

        plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Plain)
        plain.daemon_threads = True
        threading.Thread(target=plain.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    tmp = os.path.join(base, "webports.tmp")
    with open(tmp, "w") as f:
        f.write("web=%d\npid=%d\n" % (server.server_address[1], os.getpid()))
        if plain:
            f.write("plain=%d\n" % plain.server_address[1])
    os.replace(tmp, os.path.join(base, "webports"))

    def watch():
        while time.monotonic() - last[0] < args.idle:
            time.sleep(0.5)
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    server.serve_forever(poll_interval=0.2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
