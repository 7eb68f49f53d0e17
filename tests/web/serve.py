#!/usr/bin/env python3
"""Serves the browser build on 127.0.0.1 with the types browsers insist on.

Usage: serve.py <build-web dir> [port]   (port 0 picks a free one)
The test imports start() to serve from a thread.
"""
import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    # Streaming compilation of the module needs application/wasm.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream", ".html": "text/html"}

    def end_headers(self):
        # A rebuilt game must never be mixed with a cached part of the old one.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass  # one line per request drowns what matters


def start(directory, port=0):
    """Starts serving in a daemon thread; returns (server, base address)."""
    handler = functools.partial(Handler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def main():
    if len(sys.argv) < 2:
        print("usage: serve.py <build-web dir> [port]", file=sys.stderr)
        return 2
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    handler = functools.partial(Handler, directory=sys.argv[1])
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        print("serve-web: cannot listen on 127.0.0.1:%d: %s (try PORT=...)" % (port, error), file=sys.stderr)
        return 1
    print("Tilecast is served at http://127.0.0.1:%d/ (Ctrl+C stops)" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
