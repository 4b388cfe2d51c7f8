#!/usr/bin/env python3
"""What the release scripts do in Python (standard library only).

    tool.py zip OUT EPOCH FILE...
        writes the zip OUT holding the FILEs, flat, in the order given: each
        member stored uncompressed, dated EPOCH (seconds since 1970, UTC;
        1980-01-01 at the earliest, the first date a zip can hold), with the
        attributes of a plain file (rw-r--r--) and no extra fields, so that
        the same files and EPOCH give the same bytes on any machine, in any
        folder, time zone, locale or umask.
    tool.py zip-tree OUT EPOCH ROOT NAME...
        the same, with each member named by its path NAME under the folder
        ROOT ("programs/check_runner.exe"), in the order given.
    tool.py version-info FILE
        prints the versions in a raw VS_VERSIONINFO resource (as wrestool -x
        --raw -t 16 extracts it): "fixed FILE PRODUCT", then "string NAME
        VALUE" for each string value.
    tool.py tsa PORT_FILE CONFIG
        a local RFC 3161 time-stamping authority for the tests: answers each
        query posted to it on 127.0.0.1 with `openssl ts -reply -config
        CONFIG`, on a free port that it writes into PORT_FILE once it listens.
"""
import http.server
import os
import struct
import subprocess
import sys
import tempfile
import time
import zipfile


def write_zip(out, epoch, files, names=None):
    date_time = time.gmtime(max(int(epoch), 315532800))[:6]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        for path, name in zip(files, names or [os.path.basename(f) for f in files]):
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_STORED
            info.create_system = 3  # Unix, so that the attributes below are read
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as f:
                archive.writestr(info, f.read())
    return 0


def version_nodes(data, at, end):
    """The version resource's nodes from at to end: (key, value bytes,
    children), each node being wLength, wValueLength, wType, a zero-ended
    UTF-16 key, then the value and the children, each aligned to 4 bytes."""
    nodes = []
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = data[value_at:value_at + value_size]
        children_at = (value_at + value_size + 3) & ~3
        nodes.append((key, value, version_nodes(data, children_at, at + length)))
        at = (at + length + 3) & ~3
    return nodes


def version_info(path):
    with open(path, "rb") as f:
        data = f.read()
    root = version_nodes(data, 0, len(data))[0]
    fixed = struct.unpack_from("<13I", root[1])
    if fixed[0] != 0xFEEF04BD:
        print(f"{path}: no fixed file information", file=sys.stderr)
        return 1

    def dotted(high, low):
        return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"

    print(f"fixed {dotted(fixed[2], fixed[3])} {dotted(fixed[4], fixed[5])}")
    for block in root[2]:
        if block[0] != "StringFileInfo":
            continue
        for table in block[2]:
            for key, value, _ in table[2]:
                print(f"string {key} {value.decode('utf-16-le').rstrip(chr(0))}")
    return 0


def serve_tsa(port_file, config):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            with tempfile.TemporaryDirectory() as work:
                with open(f"{work}/query", "wb") as f:
                    f.write(query)
                done = subprocess.run(["openssl", "ts", "-reply", "-config", config,
                                       "-queryfile", f"{work}/query", "-out", f"{work}/reply"],
                                      capture_output=True, timeout=30)
                if done.returncode != 0:
                    self.send_error(500, done.stderr.decode(errors="replace")[-200:])
                    return
                with open(f"{work}/reply", "rb") as f:
                    reply = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".new", "w") as f:
        f.write(f"{server.server_address[1]}\n")
    os.replace(port_file + ".new", port_file)
    server.serve_forever()


def main(argv):
    if len(argv) >= 4 and argv[1] == "zip":
        return write_zip(argv[2], argv[3], argv[4:])
    if len(argv) >= 6 and argv[1] == "zip-tree":
        names = argv[5:]
        return write_zip(argv[2], argv[3], [os.path.join(argv[4], n) for n in names], names)
    if len(argv) == 3 and argv[1] == "version-info":
        return version_info(argv[2])
    if len(argv) == 4 and argv[1] == "tsa":
        return serve_tsa(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
