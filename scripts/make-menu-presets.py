#!/usr/bin/env python3
"""Draws the program's own menu preset pictures and writes their manifest.

Each picture is a few flat shapes (circles, ellipses, rounded boxes,
polygons) on a soft round background, drawn with 4x4 supersampling and
written as a 128 x 128 RGBA PNG with nothing but the standard library.
Run it from anywhere; it rewrites assets/menu-presets.
"""
import json
import os
import struct
import zlib

SIZE = 128
SS = 4  # samples per pixel side
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "menu-presets")


def rgb(hex_text):
    h = hex_text.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


class Canvas:
    def __init__(self):
        n = SIZE * SS
        self.n = n
        self.px = [[None] * n for _ in range(n)]

    def fill(self, inside, colour):
        c = rgb(colour)
        s = 1.0 / SS
        for y in range(self.n):
            fy = (y + 0.5) * s
            row = self.px[y]
            for x in range(self.n):
                if inside((x + 0.5) * s, fy):
                    row[x] = c

    def circle(self, cx, cy, r, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0, colour)

    def box(self, x0, y0, x1, y1, colour, radius=0.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            qx = min(max(x, x0 + radius), x1 - radius)
            qy = min(max(y, y0 + radius), y1 - radius)
            return (x - qx) ** 2 + (y - qy) ** 2 <= radius * radius + 1e-9
        self.fill(inside, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.fill(inside, colour)

    def png(self):
        raw = bytearray()
        area = SS * SS
        for y in range(SIZE):
            raw.append(0)
            for x in range(SIZE):
                r = g = b = a = 0
                for sy in range(SS):
                    row = self.px[y * SS + sy]
                    for sx in range(SS):
                        c = row[x * SS + sx]
                        if c is not None:
                            r += c[0]
                            g += c[1]
                            b += c[2]
                            a += 1
                if a:
                    raw += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / area)))
                else:
                    raw += b"\0\0\0\0"

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                chunk(b"IEND", b""))


def backdrop(c, colour):
    c.circle(64, 64, 60, colour)


def coffee(c):
    backdrop(c, "#F3E3D3")
    c.ellipse(64, 98, 44, 9, "#D9C2A7")
    c.box(30, 44, 88, 96, "#FFFFFF", 14)
    c.circle(92, 66, 15, "#FFFFFF")
    c.circle(92, 66, 8, "#F3E3D3")
    c.ellipse(59, 48, 27, 7, "#6F4E37")


def iced_drink(c):
    backdrop(c, "#DCEFFB")
    c.polygon([(38, 30), (90, 30), (82, 108), (46, 108)], "#FFFFFF")
    c.polygon([(41, 52), (87, 52), (81, 104), (47, 104)], "#8D5B3E")
    c.box(50, 60, 64, 74, "#E8F6FF", 3)
    c.box(64, 76, 78, 90, "#E8F6FF", 3)
    c.box(70, 14, 75, 58, "#F05A5A", 2)


def tea(c):
    backdrop(c, "#E2F2DF")
    c.ellipse(64, 96, 46, 9, "#BFD9B8")
    c.ellipse(64, 70, 36, 28, "#FFFFFF")
    c.box(28, 42, 100, 70, "#FFFFFF")
    c.ellipse(64, 44, 36, 8, "#7FB069")
    c.box(62, 16, 66, 44, "#A0A0A0")
    c.box(56, 18, 72, 30, "#F2C14E", 2)


def cake(c):
    backdrop(c, "#FBE4EC")
    c.polygon([(24, 98), (104, 98), (104, 62), (24, 80)], "#F6D7A7")
    c.polygon([(24, 80), (104, 62), (104, 54), (24, 74)], "#FFFFFF")
    c.polygon([(24, 74), (104, 54), (90, 46)], "#FFF5F8")
    c.circle(94, 42, 9, "#E63946")
    c.box(24, 88, 104, 92, "#F4A6B8")


def sandwich(c):
    backdrop(c, "#FFF1D6")
    c.polygon([(18, 96), (110, 96), (64, 26)], "#E9C46A")
    c.polygon([(28, 90), (100, 90), (64, 36)], "#FFF7E0")
    c.polygon([(30, 84), (98, 84), (92, 76), (36, 76)], "#6AB04C")
    c.polygon([(36, 76), (92, 76), (86, 68), (42, 68)], "#E76F51")


def juice(c):
    backdrop(c, "#FFE8CC")
    c.polygon([(40, 36), (88, 36), (84, 108), (44, 108)], "#FFFFFF")
    c.polygon([(42, 50), (86, 50), (83, 104), (45, 104)], "#F4A261")
    c.circle(86, 36, 14, "#FFD166")
    c.circle(86, 36, 9, "#FFE9A8")
    c.box(52, 14, 57, 60, "#2A9D8F", 2)


def bread(c):
    backdrop(c, "#F5E6C8")
    c.ellipse(64, 74, 46, 26, "#C98A4B")
    c.ellipse(64, 66, 42, 22, "#E0A96D")
    for x in (44, 62, 80):
        c.polygon([(x - 6, 56), (x - 2, 56), (x + 8, 78), (x + 4, 78)], "#F3D3A4")


def noodles(c):
    backdrop(c, "#FDE2D8")
    c.polygon([(18, 64), (110, 64), (94, 100), (34, 100)], "#E63946")
    c.ellipse(64, 64, 46, 12, "#F7E1B5")
    for x in (46, 58, 70, 82):
        c.ellipse(x, 60, 8, 4, "#F4D58D")
    c.circle(78, 58, 7, "#FFFFFF")
    c.circle(78, 58, 3, "#F4A261")
    c.polygon([(70, 20), (74, 18), (60, 62), (56, 62)], "#8D6E63")
    c.polygon([(84, 20), (88, 22), (66, 62), (62, 62)], "#8D6E63")


def ice_cream(c):
    backdrop(c, "#E8E1F7")
    c.polygon([(44, 62), (84, 62), (64, 112)], "#E9B872")
    c.circle(64, 50, 22, "#F7C8E0")
    c.circle(52, 58, 12, "#F7C8E0")
    c.circle(76, 58, 12, "#F7C8E0")
    c.circle(64, 28, 6, "#E63946")


PRESETS = [
    ("coffee", "커피", "Coffee", "drink", coffee),
    ("iced_drink", "아이스 음료", "Iced drink", "drink", iced_drink),
    ("tea", "차", "Tea", "drink", tea),
    ("juice", "주스", "Juice", "drink", juice),
    ("cake", "케이크", "Cake", "dessert", cake),
    ("ice_cream", "아이스크림", "Ice cream", "dessert", ice_cream),
    ("bread", "빵", "Bread", "bakery", bread),
    ("sandwich", "샌드위치", "Sandwich", "food", sandwich),
    ("noodles", "국수", "Noodles", "food", noodles),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    manifest = {"presets": []}
    for key, ko, en, category, draw in PRESETS:
        canvas = Canvas()
        draw(canvas)
        name = key + ".png"
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(canvas.png())
        manifest["presets"].append({"key": key, "labelKo": ko, "labelEn": en, "category": category, "file": name})
    with open(os.path.join(OUT, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
