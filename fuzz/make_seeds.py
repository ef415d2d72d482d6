#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/TARGET/*): realistic inputs in
each target's own input layout, so fuzzing starts from whole logons, chat and proxy
exchanges instead of noise. The test PE image and CD-keys come from the test fixtures.
Run it again after changing a target's input layout; it replaces only the files it names."""
import base64
import pathlib
import re
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
FIXTURE = (ROOT / "tests" / "fixtures" / "GameFiles.cpp").read_text()

TINY_PE = base64.b64decode("".join(re.findall(r'"([A-Za-z0-9+/=]+)"', FIXTURE.split("kTinyPe[] =")[1].split(";")[0])))
KEYS = {n: re.findall(r'"([0-9A-Z]+)"', FIXTURE.split(f"kKeys{n} =")[1].split(";")[0]) for n in (13, 16, 26)}
CLIENTS = ["STAR", "SEXP", "W2BN", "D2DV", "D2XP", "WAR3", "W3XP"]
FORMULA = b"A=3845581634 B=880823580 C=1363937103 4 A=A-S B=B-C C=C-A A=A-B"


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def cstr(s):
    return (s.encode() if isinstance(s, str) else s) + b"\0"


def auth_info(logon_type, archive=b"ver-IX86-1.mpq", formula=FORMULA):
    return i32(logon_type) + i32(0x1234567) + i32(0) + b"\x01" * 8 + cstr(archive) + cstr(formula)


def chat(event, name, text, flags=0, ping=32):
    return i32(event) + i32(flags) + i32(ping) + b"\0" * 12 + cstr(name) + cstr(text)


CHAT = [
    (0x0F, chat(7, "", "Op Tavrix", flags=1)),
    (0x0F, chat(1, "Tavrix", "RATS 0 0 0 0 0", flags=0x10)),
    (0x0F, chat(2, "Visitor", "PXES 1 2 3")),
    (0x0F, chat(5, "Visitor", "hello there")),
    (0x0F, chat(0x17, "Visitor", "waves")),
    (0x0F, chat(4, "Friend", "psst")),
    (0x0F, chat(0x0A, "Friend", "hi back")),
    (0x0F, chat(9, "Visitor", "", flags=2)),
    (0x0F, chat(6, "Battle.net", "Server restart soon")),
    (0x0F, chat(0x12, "", "You are in channel Op Tavrix.")),
    (0x0F, chat(0x13, "", "That user is not logged on.")),
    (0x0F, chat(3, "Visitor", "")),
    (0x0F, chat(0x0D, "", "Full Channel")),
    (0x0F, chat(0x0F, "", "Restricted")),
    (0x25, u32(0xDEADBEEF)),
    (0x00, b""),
]
ENTER = [(0x0A, cstr("Tavrix") + cstr("RATS 0 0") + cstr("Tavrix"))]
SALT_B = bytes(range(32)) + bytes(range(32, 64))

LOGONS = {
    # (client index, packets)
    "legacy-star": (0, [(0x50, auth_info(0)), (0x51, i32(0) + cstr("")), (0x3A, i32(0) + cstr(""))] + ENTER + CHAT),
    "legacy-d2xp": (4, [(0x50, auth_info(0)), (0x51, i32(0) + cstr("")), (0x3A, i32(0))] + ENTER + CHAT[:6]),
    "legacy-create": (1, [(0x50, auth_info(0)), (0x51, i32(0) + cstr("")), (0x3A, i32(1)), (0x3D, i32(0)), (0x3A, i32(0))] + ENTER),
    "legacy-badpass": (2, [(0x50, auth_info(0)), (0x51, i32(0) + cstr("")), (0x3A, i32(2) + cstr("bad password"))]),
    "nls-war3": (5, [(0x50, auth_info(2)), (0x51, i32(0) + cstr("")), (0x53, i32(0) + SALT_B), (0x54, i32(0) + b"\x11" * 20 + cstr(""))] + ENTER + CHAT),
    "nls-create": (6, [(0x50, auth_info(2)), (0x51, i32(0) + cstr("")), (0x53, i32(1) + SALT_B), (0x52, i32(0)), (0x53, i32(0) + SALT_B), (0x54, i32(0xE) + b"\x22" * 20 + cstr("")), (0x59, b"")] + ENTER),
    "nls-change": (5, [(0x50, auth_info(2)), (0x51, i32(0) + cstr("")), (0x55, i32(0) + SALT_B), (0x56, i32(0) + b"\x33" * 20)]),
    "version-refused": (3, [(0x50, auth_info(0)), (0x51, i32(0x101) + cstr("patch.mpq"))] + CHAT[:3]),
    "flood": (0, ENTER + CHAT[:4] + [(0x13, b""), (0x0F, chat(5, "Late", "after the drop"))]),
}


def framed(packets):
    return b"".join(b"\xff" + bytes([pid]) + struct.pack("<H", len(p) + 4) + p for pid, p in packets)


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def main():
    for name, (client, packets) in LOGONS.items():
        write("bot", name, bytes([client]) + b"".join(bytes([pid]) + struct.pack("<H", len(p)) + p for pid, p in packets))
        # Direct route; cut into arrivals of 2, 4 and 8 bytes in turn (a cut length is stored
        # less one), or the stream whole, or whole and then closed by the server (route + 3).
        write("bot_arrival", name + "-bytes", bytes([0, client, 3, 1, 3, 7]) + framed(packets))
        write("bot_arrival", name + "-whole", bytes([0, client, 0]) + framed(packets))
        write("bot_arrival", name + "-close", bytes([3, client, 0]) + framed(packets))
    stream = framed(ENTER + CHAT[:5])
    socks4_grant = b"\x00\x5a" + b"\x00" * 6
    socks5_grant = b"\x05\x00" + b"\x05\x00\x00\x01" + b"\x7f\x00\x00\x01" + b"\x17\xe0"
    for name, version, replies in [
        ("socks4-grant", 0, socks4_grant + framed([(0x50, auth_info(0))]) + stream),
        ("socks4-reject", 0, b"\x00\x5b" + b"\x00" * 6),
        ("socks5-grant", 1, socks5_grant + framed([(0x50, auth_info(2))]) + stream),
        ("socks5-reject", 1, b"\x05\x00" + b"\x05\x05\x00\x01" + b"\x00" * 6),
        ("socks5-no-method", 1, b"\x05\xff"),
        # A grant, then a chat event whose second piece begins like a SOCKS4 grant: a user
        # name's closing NUL followed by a message beginning with "Z".
        ("socks4-grant-then-5a", 0, socks4_grant + framed([(0x0F, chat(5, "Visitor", "Zebra"))])),
    ]:
        write("socks", name, bytes([version, 0]) + replies)
        # Arrivals of 8 bytes (a cut length is stored less one).
        write("bot_arrival", name, bytes([1 + version, 0, 1, 7]) + replies)
    # The same chat event cut so that an arrival after the grant begins with 00 5A: the reply
    # (8 bytes), the event up to its user name's closing NUL (35 bytes), then the rest.
    write("bot_arrival", "socks4-grant-then-5a-split", bytes([1, 0, 3, 7, 34, 255])
          + socks4_grant + framed([(0x0F, chat(5, "Visitor", "Zebra"))]))

    lines = b"".join(b"\x02".join([str(e).encode(), str(f).encode(), str(p).encode(), n, t]) + b"\r\n"
                     for e, f, p, n, t in [(7, 1, 0, b"", b"Op Tavrix"), (1, 16, 0, b"Tavrix", b"RATS 0 0"),
                                           (2, 0, 32, b"Visitor", b"PXES"), (5, 0, 32, b"Visitor", b"hello"),
                                           (9, 2, 32, b"Visitor", b""), (3, 0, 0, b"Visitor", b"")])
    write("replay", "channel", lines)
    write("replay", "text-with-separator", b"5\x020\x0232\x02Visitor\x02a\x02b\r\n5\x020\x0232\x02Visitor\x02tail")
    write("replay", "not-a-number", b"x\x020\x020\x02a\x02b\r\n")

    profile = (ROOT / "scripts" / "example.ini").read_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    for name, remove, section, key, value in [
        ("change-key", 0, b"Login", b"Username", b"Tavrix"),
        ("new-key", 0, b"Options", b"Extra", b'"quoted value"'),
        ("new-section", 0, b"Other", b"Key", b"  padded  "),
        ("remove-key", 8, b"login", b"PASSWORD", b""),
    ]:
        write("ini", name, bytes([remove, len(section)]) + section + bytes([len(key)]) + key + struct.pack("<H", len(value)) + value + profile)
    write("ini", "duplicates", bytes([1, 5]) + b"Login" + bytes([4]) + b"Name" + struct.pack("<H", 1) + b"x"
          + b"[Login]\nName=a\n[login]\nName=b\n\n; comment\n[Options]\r\nName = ' c '\r\n")

    for i, text in enumerate([b"12", b"&H1F", b" 1 2 3 ", b"-3.5e2", b"&h", b"1e400", b"0x10", b"\t+7.25", b"1e-400"]):
        write("textvalue", f"text{i}", text)

    for name, head in [
        ("get", b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAccept: */*\r\n\r\n"),
        ("post", b"POST /api/bots/alpha/send HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer t0ken-for-the-status-api\r\n"
                 b"Content-Length: 5\r\nExpect: 100-continue\r\n\r\nhello"),
        ("live", b"GET /live HTTP/1.1\r\nHost: [::1]:8080\r\nOrigin: http://[::1]:8080\r\nUpgrade: websocket\r\n"
                 b"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"),
        ("http10-bare-lf", b"GET /metrics HTTP/1.0\nConnection: keep-alive\n\n"),
        ("folded", b"GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n"),
        ("chunked", b"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
    ]:
        write("http", name, head)

    files = bytes(range(256)) * 4 + b"\xaa" * 300
    for archive in range(8):
        steps = [(0, 0, 1, 3), (1, 1, 0, 2), (2, 2, 1, 0), (0, 0, 2, 1)]
        data = bytes([0, archive]) + u32(3845581634) + u32(880823580) + u32(1363937103) + bytes([3])
        for target, left, op, right in steps:
            data += bytes([target + 3 * left + 12 * right, op])
        write("checkrevision", f"model{archive}", data + b"".join(struct.pack("<H", n) + files[:n] for n in (1024, 777, 13)))
    write("checkrevision", "server-formula", bytes([1, 1, len(FORMULA)]) + FORMULA + b"".join(struct.pack("<H", n) + files[:n] for n in (1300, 1024, 0)))
    write("checkrevision", "fifth-step", bytes([1, 7, 80]) + (FORMULA + b" C=C^S")[:80].ljust(80, b" ") + struct.pack("<H", 8) + files[:8])

    for platform in (1, 2, 3):
        write("exeinfo", f"tiny-pe-{platform}", bytes([platform, 20]) + TINY_PE)

    for n, keys in KEYS.items():
        for i, key in enumerate(keys):
            write("cdkey", f"key{n}-{i}", u32(0x1234) + u32(0xABCD0000 + i) + key.encode())
    write("cdkey", "dashed", u32(1) + u32(2) + b"27FP-K9KK-FCND-C7T9")

    write("nls", "logon", bytes([6]) + b"Tavrix" + bytes([6]) + b"secret" + SALT_B + b"\x44" * 20 + bytes([7]) + b"secret2" + bytes([65]))
    write("nls", "zero-B", bytes([1]) + b"a" + bytes([1]) + b"b" + bytes(32) + bytes(32) + bytes(20) + bytes([0, 0]))

    for name in [b"ver-IX86-1.mpq", b"IX86ver3.mpq", b"lockdown-IX86-15.mpq", b"IX86ver.mpq", b".mpq", b"noext", b"dir.x/IX86ver3.mpq"]:
        write("mpqnumber", name.decode().replace("/", "_"), name)


if __name__ == "__main__":
    main()
