#!/usr/bin/python3
"""Writes the example game "Tiny Quest" into this directory (Debian's python3 with Pillow).

What it writes:
  tiny.pak            the image pack: two 16-colour palettes, one 256-colour palette and four
                      256 x 256 images (two at 8 bits, two at 4 bits)
  tiny.irl            the image resource list: the pack's path, then each image's depth
  tiny.irl.palettes   which palette each image is shown in
  text/en.txt         the reference texts (";" lines are comments)
  text/fr.txt         their translation, line for line
  tiny.itm            the item comparator: the reference file, then the translation file
  tiny.itm.checks     the rules of the translation checks

The pack and the list name their files relative to this directory; a copy made with
"brindlecast-cli example DIR" names them by absolute paths. The output is the same on every run.
"""
import os
import struct

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ALPHA = 0x80  # the A byte of every palette entry, as the game stores it


def palette16(colours):
    return b"".join(struct.pack("4B", r, g, b, ALPHA) for r, g, b in colours)


def palette256(colours):
    # Stored with the second and third block of 8 entries of every four blocks exchanged.
    entries = [struct.pack("4B", r, g, b, ALPHA) for r, g, b in colours]
    stored = []
    for group in range(0, 256, 32):
        blocks = [entries[group + i * 8:group + i * 8 + 8] for i in range(4)]
        stored += blocks[0] + blocks[2] + blocks[1] + blocks[3]
    return b"".join(stored)


def big_text(draw_on, text, xy, scale, index):
    """Draws text in the default bitmap font, scaled up without smoothing, in colour index."""
    font = ImageFont.load_default()
    left, top, right, bottom = font.getbbox(text)
    small = Image.new("1", (right, bottom), 0)
    ImageDraw.Draw(small).text((0, 0), text, fill=1, font=font)
    large = small.resize((right * scale, bottom * scale), Image.NEAREST)
    draw_on.paste(index, (xy[0], xy[1], xy[0] + large.width, xy[1] + large.height), large)


def image8(paint):
    picture = Image.new("P", (256, 256), 0)
    paint(picture, ImageDraw.Draw(picture))
    return picture.tobytes()


def image4(paint):
    picture = Image.new("P", (256, 256), 0)
    paint(picture, ImageDraw.Draw(picture))
    pixels = picture.tobytes()
    # Two pixels a byte, the left one in the low nibble.
    return bytes((pixels[i] & 15) | ((pixels[i + 1] & 15) << 4) for i in range(0, len(pixels), 2))


# The 256-colour palette: a sky-to-sea ramp in 0-63, a grey ramp in 64-127, named colours at
# 128 and up, black elsewhere.
colours256 = [(0, 0, 0)] * 256
for i in range(64):
    colours256[i] = (i * 2, 64 + i * 2, 128 + i * 2)
    colours256[64 + i] = (i * 4, i * 4, i * 4)
NAMED = {128: (255, 255, 255), 129: (255, 210, 0), 130: (200, 30, 30), 131: (30, 160, 60),
         132: (120, 70, 20), 133: (20, 20, 90)}
for index, colour in NAMED.items():
    colours256[index] = colour

colours16a = [(0, 0, 0), (255, 255, 255), (230, 40, 40), (40, 200, 80), (50, 90, 230),
              (250, 220, 40), (140, 140, 140), (70, 70, 70)] + [(0, 0, 0)] * 8
colours16b = [(20, 10, 30), (255, 240, 220), (220, 0, 60), (255, 120, 160), (90, 0, 20),
              (255, 200, 0), (0, 160, 200), (200, 200, 200)] + [(0, 0, 0)] * 8


def title(picture, draw):  # image 0, 8 bits: the title screen
    for y in range(256):
        draw.line((0, y, 255, y), fill=y // 4)
    draw.ellipse((180, 16, 236, 72), fill=129)
    draw.rectangle((0, 200, 255, 255), fill=131)
    big_text(picture, "TINY", (24, 96), 6, 128)
    big_text(picture, "QUEST", (24, 150), 4, 130)


def map_screen(picture, draw):  # image 1, 8 bits: a map of squares, a triangle, a path
    draw.rectangle((0, 0, 255, 255), fill=131)
    draw.rectangle((20, 20, 100, 100), fill=132, outline=128, width=3)
    draw.polygon((170, 30, 230, 120, 110, 120), fill=64 + 40, outline=128)
    draw.ellipse((40, 150, 120, 230), fill=20)
    draw.line((100, 60, 170, 90, 200, 200, 120, 190), fill=129, width=6)
    big_text(picture, "MAP", (150, 200), 4, 133)


def font_sheet(picture, draw):  # image 2, 4 bits: letters, as a game's font would hold them
    for i, letter in enumerate("ABCDEFGH"):
        big_text(picture, letter, (8 + (i % 4) * 62, 20 + (i // 4) * 120), 8, 1 + i % 5)


def icons(picture, draw):  # image 3, 4 bits: a heart, a star, a coin
    draw.polygon((64, 110, 24, 60, 40, 30, 64, 46, 88, 30, 104, 60), fill=2, outline=4)
    star = (190, 20, 204, 60, 246, 60, 212, 84, 226, 124, 190, 100, 154, 124, 168, 84, 134, 60,
            176, 60)
    draw.polygon(star, fill=5)
    draw.ellipse((40, 150, 120, 230), fill=5, outline=4)
    big_text(picture, "HP", (150, 160), 6, 1)


def write_pack():
    images = [image8(title), image8(map_screen), image4(font_sheet), image4(icons)]
    p16 = palette16(colours16a) + palette16(colours16b)
    p256 = palette256(colours256)
    off16 = 32
    off256 = off16 + len(p16)
    offimg = off256 + len(p256)
    header = struct.pack("<8I", 2, 1, len(images), 0, off16, off256, offimg, 0)
    with open(os.path.join(HERE, "tiny.pak"), "wb") as pack:
        pack.write(header + p16 + p256 + b"".join(images))


def write_text(name, text):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


REFERENCE = """\
; Tiny Quest: the texts of the game, one a line.
; The title menu
New game
Continue
Options
; The shop. {PLAYER} is the hero's name; %d is a number of coins.
Welcome to the shop, {PLAYER}!
You have %d coins.
<red>Not enough coins!</red>
Buy the sword?\\nYes or no.
; [WAIT] waits for a key press.
The door is locked.[WAIT]
Thanks for playing!
"""

TRANSLATION = """\
; Tiny Quest : les textes du jeu, un par ligne.
; Le menu du titre
Nouvelle partie
Continuer
Options
; La boutique.
Bienvenue, {PLAYER} !
Vous avez %d pieces.
<red>Pas assez de pieces !</red>
Acheter l'epee ?\\nOui ou non.
;
La porte est fermee.[WAIT]
Merci d'avoir joue !
"""

CHECKS = """\
# The translation checks of Tiny Quest.
# A text box shows 32 characters a line; "\\n" breaks a line.
max-chars 32
# [WAIT] and the other words in square brackets are the game's own control codes.
code \\[[A-Z]+\\]
"""

if __name__ == "__main__":
    write_pack()
    write_text("tiny.irl", "tiny.pak\n8\n8\n4\n4\n")
    write_text("tiny.irl.palettes",
               "# Tiny Quest: the pictures in the colours the game shows them\n"
               "0000 256:0\n0001 256:0\n0002 16:0\n0003 16:1\n")
    write_text("text/en.txt", REFERENCE)
    write_text("text/fr.txt", TRANSLATION)
    write_text("tiny.itm", "text/en.txt\ntext/fr.txt\n")
    write_text("tiny.itm.checks", CHECKS)
