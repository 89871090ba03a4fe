#!/usr/bin/python3
"""The update service for the updater's tests: HTTPS on 127.0.0.1 and
127.0.0.2 at one port, files from <root>/<address>/<path>. A file
<path>.route beside them (JSON) makes that path answer otherwise:
  {"status": 301, "location": "..."}  that status
  {"stall": true}                     accepts and never answers
  {"oversized": n}                    announces 10 n bytes, sends n, then holds the line
  {"slow": true}                      the file in ten pieces over about two seconds
  {"ignoreRange": true}               200 and the whole file even to a "Range" request
  {"contentRange": "bytes ..."}       206 with this "Content-Range" to a "Range" request
  {"extra": n}                        n bytes more than the file after its body
A "Range: bytes=N-" request is otherwise answered with 206, the file from
byte N and a matching "Content-Range".
Every request is appended to <root>/requests.log as one JSON line. Prints the
port, then serves until its standard input closes (the test ended, however it
ended).

Usage: update_server.py <root> <certificate.pem> <key.pem>
"""

import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time

ROOT, CERTIFICATE, KEY = sys.argv[1:4]
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def address(self):
        return self.server.server_address[0]

    def record(self):
        entry = {
            "host": self.address(),
            "path": self.path,
            "version": self.headers.get("X-Vornhelm-Studio-Version"),
            "range": self.headers.get("Range"),
        }
        with LOG_LOCK:
            with open(os.path.join(ROOT, "requests.log"), "a") as log:
                log.write(json.dumps(entry) + "\n")

    def answer(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def file(self, path):
        local = os.path.normpath(os.path.join(ROOT, self.address(), path.lstrip("/")))
        if not local.startswith(os.path.join(ROOT, self.address())) or not os.path.isfile(local):
            return None
        with open(local, "rb") as f:
            return f.read()

    def route(self, path):
        local = self.local(path + ".route")
        if local is None or not os.path.isfile(local):
            return {}
        with open(local) as f:
            return json.load(f)

    def local(self, path):
        base = os.path.join(ROOT, self.address())
        local = os.path.normpath(os.path.join(base, path.lstrip("/")))
        return local if local.startswith(base + os.sep) else None

    def file(self, path):
        local = self.local(path)
        if local is None or not os.path.isfile(local):
            return None
        with open(local, "rb") as f:
            return f.read()

    def do_GET(self):
        self.record()
        path = self.path.split("?", 1)[0]
        route = self.route(path)
        try:
            if "status" in route:
                self.answer(route["status"], b"status %d" % route["status"],
                            [("Location", route.get("location", "/"))])
            elif route.get("stall"):
                # Accepts the request and never answers.
                time.sleep(120)
            elif "oversized" in route:
                # Announces ten times the bytes it sends, then holds the line.
                size = route["oversized"]
                self.send_response(200)
                self.send_header("Content-Length", str(10 * size))
                self.end_headers()
                self.wfile.write(b"x" * size)
                self.wfile.flush()
                time.sleep(120)
            else:
                body = self.file(path)
                if body is None:
                    self.answer(404, b"not found")
                elif route.get("slow"):
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    step = max(1, (len(body) + 9) // 10)
                    for start in range(0, len(body), step):
                        self.wfile.write(body[start:start + step])
                        self.wfile.flush()
                        time.sleep(0.2)
                else:
                    self.whole_or_part(body, route)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def whole_or_part(self, body, route):
        extra = b"z" * route.get("extra", 0)
        wanted = self.headers.get("Range")
        if not wanted or not wanted.startswith("bytes=") or route.get("ignoreRange"):
            self.answer(200, body + extra)
            return
        start = int(wanted[len("bytes="):].split("-", 1)[0])
        header = route.get("contentRange", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
        self.answer(206, body[start:] + extra, [("Content-Range", header)])


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(address, port, context):
    server = Server((address, port), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERTIFICATE, KEY)
    port = serve("127.0.0.1", 0, context)
    serve("127.0.0.2", port, context)
    print(port, flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
