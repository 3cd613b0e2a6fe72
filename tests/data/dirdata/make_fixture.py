#!/usr/bin/env python3
"""Writes python-tree.da: a packed folder text made without our C++ code.

The record stream follows the format description: per record the path and
the name (each a little-endian int32 length and GBK bytes), the kind (0 file,
1 folder, anything else passed over) and the size (int32), then a file's
bytes. The stream is compressed as one zlib stream at the default level and
written as Base64 with CR LF after every 76 characters.

Run from this folder: python3 make_fixture.py
"""
import base64
import struct
import zlib

ROOT = "D:\\jq\\zvbrower\\"  # a root given with a trailing backslash


def text(value):
    data = value.encode("gbk")
    return struct.pack("<i", len(data)) + data


def record(path, name, kind, size, content=b""):
    return text(path) + text(name) + struct.pack("<ii", kind, size) + content


def file_record(path, name, content):
    return record(path, name, 0, len(content), content)


def main():
    blob = bytes(range(256))
    answer = "模拟答案\r\n".encode("utf-8")
    stream = b"".join([
        file_record(ROOT, "empty.dat", b""),
        file_record(ROOT, "readme.txt", b"hello\r\n"),
        # A folder record keeps the size of the file written before it.
        record(ROOT, "cache", 1, 7),
        record(ROOT + "\\cache", "data7", 1, 0),
        file_record(ROOT + "\\cache\\data7", "blob.bin", blob),
        # The packing root compares without case.
        record("d:\\JQ\\ZVBROWER\\\\cache", "空文件夹", 1, 12345),
        record(ROOT, "试题", 1, 0),
        file_record(ROOT + "\\试题", "答案.txt", answer),
        # An unknown kind carries no data and is passed over.
        record(ROOT, "ignored", 7, 99),
        # GBK bytes C4 A3 are also valid UTF-8; the reader must take them as GBK.
        file_record(ROOT, "模.txt", b"x"),
    ])
    packed = base64.b64encode(zlib.compress(stream, 6)).decode("ascii")
    lines = "".join(packed[i:i + 76] + ("\r\n" if len(packed[i:i + 76]) == 76 else "")
                    for i in range(0, len(packed), 76))
    with open("python-tree.da", "w", newline="") as out:
        out.write(lines)


if __name__ == "__main__":
    main()
