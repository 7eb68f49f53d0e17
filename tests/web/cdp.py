"""A small DevTools-protocol driver for headless Chromium, standard library only:
a WebSocket client (RFC 6455, client side), the protocol's command/event
exchange over one browser connection with flattened page sessions, and a PNG
decoder for the screenshots.
"""
import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import urllib.parse
import zlib


class WebSocket:
    """Blocking client: text frames out (masked), whole messages in."""

    def __init__(self, url, timeout=30.0):
        parts = urllib.parse.urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        path = parts.path + ("?" + parts.query if parts.query else "")
        request = ("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                   % (path, parts.hostname, parts.port, key))
        self.sock.sendall(request.encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the browser closed the connection during the handshake")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError("handshake refused: %r" % head[:200])

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(max(65536, n - len(self.buffer)))
            if not chunk:
                raise ConnectionError("the browser closed the connection")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def recv(self, timeout):
        """The next text message, or None when none arrives within timeout seconds."""
        self.sock.settimeout(timeout)
        message = b""
        while True:
            try:
                first = self._read(2)
            except socket.timeout:
                if message:
                    raise
                return None
            self.sock.settimeout(30.0)  # the rest of a started frame comes soon
            fin, opcode = first[0] & 0x80, first[0] & 0x0F
            n = first[1] & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            if first[1] & 0x80:  # servers do not mask, but a masked frame is still readable
                mask = self._read(4)
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(self._read(n)))
            else:
                payload = self._read(n)
            if opcode == 0x9:  # ping
                self._send_frame(0xA, payload)
                continue
            if opcode == 0x8:
                raise ConnectionError("the browser closed the DevTools connection")
            if opcode in (0x0, 0x1, 0x2):
                message += payload
                if fin:
                    return message.decode()

    def close(self):
        try:
            self._send_frame(0x8, b"")
        except OSError:
            pass
        self.sock.close()


class ProtocolError(Exception):
    pass


class Browser:
    """Headless Chromium with one page, driven over its DevTools connection."""

    def __init__(self, executable, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="tilecast-chromium-")
        flags = ["--headless", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                 "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-default-browser-check",
                 "--remote-debugging-port=0", "--remote-allow-origins=*",
                 "--window-size=1400,1000", "--user-data-dir=" + self.profile]
        # Chromium refuses to start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.process = subprocess.Popen([executable, *flags, *extra_flags, "about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        url = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            line = self.process.stderr.readline().decode(errors="replace")
            if not line and self.process.poll() is not None:
                break
            if line.startswith("DevTools listening on "):
                url = line.split(" ", 3)[3].strip()
                break
        if not url:
            self.quit()
            raise ProtocolError("Chromium did not offer a DevTools connection")
        # Its later complaints (GPU, closed network) must not fill the pipe and stall it.
        self.process.stderr.close()
        self.ws = WebSocket(url)
        self.next_id = 0
        self.events = []  # (method, params) not yet looked at
        self.console = []  # every console line of the page, in order
        target = self.command("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.command("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime"):
            self.command(domain + ".enable", session=True)

    def _dispatch(self, message):
        if message.get("method") == "Runtime.consoleAPICalled":
            texts = [str(a.get("value", a.get("description", ""))) for a in message["params"]["args"]]
            self.console.append(" ".join(texts))
        elif message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.console.append("uncaught: " + details.get("exception", {}).get("description", details["text"]))
        elif "method" in message:
            self.events.append((message["method"], message.get("params", {})))

    def command(self, method, params=None, session=False, timeout=60.0):
        self.next_id += 1
        request = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            request["sessionId"] = self.session
        self.ws.send(json.dumps(request))
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            text = self.ws.recv(max(left, 0.01)) if left > 0 else None
            if text is None:
                raise ProtocolError("no answer to %s within %.0f s" % (method, timeout))
            message = json.loads(text)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise ProtocolError("%s: %s" % (method, message["error"].get("message")))
                return message.get("result", {})
            self._dispatch(message)

    def pump(self, seconds):
        """Takes in events for up to `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            text = self.ws.recv(left)
            if text is None:
                return
            self._dispatch(json.loads(text))

    def wait_console(self, predicate, timeout, start=0):
        """Index of the first console line from `start` on that satisfies the
        predicate (a substring or a function), or -1 after timeout seconds."""
        test = predicate if callable(predicate) else (lambda line: predicate in line)
        deadline = time.monotonic() + timeout
        checked = start
        while True:
            for i in range(checked, len(self.console)):
                if test(self.console[i]):
                    return i
            checked = len(self.console)
            if time.monotonic() > deadline:
                return -1
            self.pump(0.1)

    def evaluate(self, expression):
        result = self.command("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                   "awaitPromise": True}, session=True)
        if "exceptionDetails" in result:
            raise ProtocolError("page script failed: %s" % result["exceptionDetails"].get("text"))
        return result["result"].get("value")

    def navigate(self, url):
        self.command("Page.navigate", {"url": url}, session=True)

    def reload(self):
        self.command("Page.reload", {"ignoreCache": True}, session=True)

    def screenshot(self, clip):
        """A PNG of the page region clip = (x, y, width, height), decoded."""
        x, y, w, h = clip
        data = self.command("Page.captureScreenshot",
                            {"format": "png", "clip": {"x": x, "y": y, "width": w, "height": h, "scale": 1}},
                            session=True)["data"]
        return Image.from_png(base64.b64decode(data))

    def mouse(self, kind, x, y, button="none", buttons=0):
        self.command("Input.dispatchMouseEvent",
                     {"type": kind, "x": x, "y": y, "button": button, "buttons": buttons,
                      "clickCount": 1 if kind != "mouseMoved" else 0}, session=True)

    def key(self, kind, key, code, key_code, text=None, modifiers=0):
        params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                  "nativeVirtualKeyCode": key_code, "modifiers": modifiers}
        if text is not None:
            params["text"] = text
            params["unmodifiedText"] = text
        self.command("Input.dispatchKeyEvent", params, session=True)

    def quit(self):
        try:
            if getattr(self, "ws", None):
                self.ws.close()
        finally:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)


class Image:
    """8-bit RGB(A) pixels of a decoded PNG."""

    def __init__(self, width, height, channels, pixels, png):
        self.width, self.height, self.channels, self.pixels, self.png = width, height, channels, pixels, png

    def at(self, x, y):
        i = (y * self.width + x) * self.channels
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]

    @staticmethod
    def from_png(png):
        if png[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("not a PNG")
        pos, idat = 8, b""
        while pos < len(png):
            n, kind = struct.unpack(">I4s", png[pos:pos + 8])
            body = png[pos + 8:pos + 8 + n]
            if kind == b"IHDR":
                width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
                if depth != 8 or colour not in (2, 6) or interlace:
                    raise ValueError("only 8-bit RGB or RGBA PNGs without interlacing are read")
            elif kind == b"IDAT":
                idat += body
            pos += 12 + n
        channels = 3 if colour == 2 else 4
        raw = zlib.decompress(idat)
        stride = width * channels
        out = bytearray(height * stride)
        previous = bytearray(stride)
        for row in range(height):
            kind = raw[row * (stride + 1)]
            line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
            if kind == 1:
                for i in range(channels, stride):
                    line[i] = (line[i] + line[i - channels]) & 0xFF
            elif kind == 2:
                for i in range(stride):
                    line[i] = (line[i] + previous[i]) & 0xFF
            elif kind == 3:
                for i in range(stride):
                    left = line[i - channels] if i >= channels else 0
                    line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
            elif kind == 4:
                for i in range(stride):
                    a = line[i - channels] if i >= channels else 0
                    b = previous[i]
                    c = previous[i - channels] if i >= channels else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                    line[i] = (line[i] + pred) & 0xFF
            out[row * stride:(row + 1) * stride] = line
            previous = line
        return Image(width, height, channels, bytes(out), png)
