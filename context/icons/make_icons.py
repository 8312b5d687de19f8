#!/usr/bin/env python3
"""Writes the program's PNG icons: the 16x16 default window icon of app_context.cpp, scaled up."""
import struct, zlib, pathlib

def pixel(x, y):
    if (x in (0, 15)) and (y in (0, 15)):
        return (0, 0, 0, 0)
    mark = (4 <= x <= 11) if y in (4, 11) else (x + y == 15 and 4 < y < 11)
    return (0xF4, 0xF6, 0xFF, 0xFF) if mark else (0x5B, 0x6C, 0xF0, 0xFF)

def png(size):
    rows = b''
    for y in range(size):
        rows += b'\0' + b''.join(bytes(pixel(x * 16 // size, y * 16 // size)) for x in range(size))
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))

here = pathlib.Path(__file__).parent
for name, size in (('32x32.png', 32), ('128x128.png', 128), ('128x128@2x.png', 256), ('16x16.png', 16)):
    (here / name).write_bytes(png(size))
