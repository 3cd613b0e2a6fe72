#!/usr/bin/env python3
"""Writes the hand-made hostile files of this folder. Each must make the loader
fail cleanly (a negative code, nothing read or written out of bounds); the
files found by the fuzzer (bench/psdscan/fuzz.sh) sit beside them."""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def u16(v):
    return struct.pack('>H', v & 0xFFFF)


def u32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def block(body):
    return u32(len(body)) + body


def header(rows=4, columns=6, depth=8):
    return b'8BPS' + u16(1) + b'\0' * 6 + u16(3) + u32(rows) + u32(columns) + u16(depth) + u16(3)


def layer_record(top, left, bottom, right, channels, infos=b''):
    r = u32(top) + u32(left) + u32(bottom) + u32(right) + u16(len(channels))
    for cid, data in channels:
        r += u16(cid) + u32(len(data))
    r += b'8BIMnorm' + bytes([255, 0, 0, 0])
    extra = u32(0) + block(b'\0' * 40) + bytes([1]) + b'L\0\0' + infos
    return r + block(extra)


def document(resources=b'', layers=None, layer_info=None, tail=b''):
    if layer_info is None and layers is not None:
        layer_info = u16(len(layers)) + b''.join(r for r, _ in layers) + b''.join(d for _, d in layers)
        if len(layer_info) % 2:
            layer_info += b'\0'
    section = (block(layer_info) if layer_info else u32(0)) + u32(0) + tail
    return header() + u32(0) + block(resources) + block(section) + u16(0)


def raw(n, value=1):
    return u16(0) + bytes([value]) * n


def plain(w, h):
    chans = [(i, raw(w * h)) for i in (-1, 0, 1, 2)]
    return layer_record(0, 0, h, w, chans), b''.join(d for _, d in chans)


def write(name, data):
    with open(os.path.join(here, name), 'wb') as f:
        f.write(data)


# PackBits row counts for 8 rows in a channel of 5 bytes.
chans = [(0, u16(1) + b'\0\5\0\5\0'), (1, raw(16)), (2, raw(16))]
write('rle-row-table-larger-than-channel.psd',
      document(layers=[(layer_record(0, 0, 8, 2, chans), b''.join(d for _, d in chans))]))

# PackBits runs that would fill far more than the 2 x 2 plane; the mask check fails.
bomb = u16(1) + u16(2) + u16(2) + b'\x81\x41\x81\x42'
chans = [(0, raw(4)), (1, raw(4)), (2, raw(4)), (-2, bomb)]
mask = u32(20) + u32(0) + u32(0) + u32(2) + u32(2) + bytes([0, 0]) + b'\0\0'
extra = mask + block(b'\0' * 40) + bytes([1]) + b'L\0\0'
rec = u32(0) + u32(0) + u32(2) + u32(2) + u16(4)
for cid, data in chans:
    rec += u16(cid) + u32(len(data))
rec += b'8BIMnorm' + bytes([255, 0, 0, 0]) + block(extra)
write('rle-mask-overrunning-its-plane.psd', document(layers=[(rec, b''.join(d for _, d in chans))]))

# A 30000 x 30000 layer of zip channels holding a few bytes: gigabytes from a tiny file.
z = zlib.compress(b'x')
chans = [(0, u16(2) + z), (1, u16(2) + z), (2, u16(2) + z)]
write('zip-layer-far-larger-than-the-file.psd',
      document(layers=[(layer_record(0, 0, 30000, 30000, chans), b''.join(d for _, d in chans))]))

# 20000 layers announced in a few bytes.
write('layer-count-beyond-the-section.psd', document(layer_info=u16(20000) + b'\0' * 40))

# A resource block announcing more bytes than the section holds.
write('resource-block-past-its-section.psd',
      document(resources=b'8BIM' + u16(1026) + b'\0\0' + u32(0x7FFFFFF0) + b'\0' * 8, layers=[plain(2, 2)]))

# Guides: a count of two billion in a 16-byte block.
write('guide-count-past-the-block.psd',
      document(resources=b'8BIM' + u16(1032) + b'\0\0' + block(u32(1) + u32(0) + u32(0) + u32(0x7FFFFFFF)),
               layers=[plain(2, 2)]))

# A JPEG thumbnail whose data size runs past the file.
thumb = u32(1) + u32(8) + u32(8) + u32(24) + u32(192) + u32(0x10000000) + u16(24) + u16(1) + b'\xff\xd8\xff\xdb'
write('jpeg-thumbnail-longer-than-the-file.psd',
      document(resources=b'8BIM' + u16(1036) + b'\0\0' + block(thumb), layers=[plain(2, 2)]))

# An additional-information block longer than the layer's extra data.
r, d = plain(2, 2)
infos = b'8BIMluni' + u32(0x00FFFFFF) + u32(0x7FFFFFFF)
rec = r[:-len(block(u32(0) + block(b'\0' * 40) + bytes([1]) + b'L\0\0'))]
rec += block(u32(0) + block(b'\0' * 40) + bytes([1]) + b'L\0\0' + infos)
write('info-block-past-the-extra-data.psd', document(layers=[(rec, d)]))

# A pattern whose name claims more characters than the pattern holds.
pattern = u32(1) + u32(3) + u16(8) + u16(8) + u32(0x40000000) + b'\0' * 8
write('pattern-name-longer-than-the-pattern.psd',
      document(layers=[plain(2, 2)], tail=b'8BIMPatt' + block(block(pattern))))

# A pattern of negative height.
pattern = u32(1) + u32(3) + u16(0xFFF0) + u16(8) + u32(0) + b'\0' * 40
write('pattern-of-negative-height.psd',
      document(layers=[plain(2, 2)], tail=b'8BIMPatt' + block(block(pattern))))
