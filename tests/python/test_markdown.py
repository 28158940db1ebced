"""Markdown text drawn by a running interface, checked by the pixels read back."""
import pytest

PRELUDE = r'''
import ctypes, quarnengine as q
gl = ctypes.CDLL("libGL.so.1")
W, H = 320, 240
ctx = q.Context()
window = q.Window_(q.iVec2(W, H))
ui = window.create(q.UIManager_)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SETTLE = 3

class Page(q.UIElement):
    """Shows each text for SETTLE frames and keeps what the screen showed at the end of each."""
    def __init__(self, manager, texts):
        q.UIElement.__init__(self, manager)
        self.texts, self.frame, self.shots = texts, 0, []
    def buildFrame(self):
        if self.frame % SETTLE == SETTLE - 1:
            # Framebuffer 0 still holds the previous frame, drawn with the same text.
            buf = (ctypes.c_ubyte * (W * H * 4))()
            gl.glBindFramebuffer(0x8CA8, 0)
            gl.glReadPixels(0, 0, W, H, 0x1908, 0x1401, buf)
            self.shots.append(bytes(buf))
        index = min(self.frame // SETTLE, len(self.texts) - 1)
        self.manager.markdown(self.texts[index])
        self.frame += 1

def shots(*texts):
    page = ui.create(Page, list(texts))
    window.run(SETTLE * len(texts) + 1)
    return page.shots[:len(texts)]

def pixel(img, x, y):
    """RGB at x, y from the top left."""
    o = ((H - 1 - y) * W + x) * 4
    return tuple(img[o:o + 3])

def near(c, ref, tol=3):
    return all(abs(a - b) <= tol for a, b in zip(c, ref))

def count(img, ref, tol=3):
    return sum(near(pixel(img, x, y), ref, tol) for y in range(H) for x in range(W))

WHITE = (255, 255, 255)
LINK = (66, 150, 250)  # the style's hovered-button colour

def top(img):
    """Markdown goes into Dear ImGui's implicit window at (60, 60): the first row below its title bar."""
    return next(y for y in range(61, H) if max(pixel(img, W - 5, y)) < 40)

def whites(img):
    return [(x, y) for y in range(top(img), H) for x in range(W) if near(pixel(img, x, y), WHITE, 40)]

def white_rows(img):
    return sorted({y for _, y in whites(img)})

def leftmost_white(img):
    return min(x for x, _ in whites(img))

def rightmost_white(img):
    return max(x for x, _ in whites(img))

def line_rows(img):
    """Rows holding a long horizontal run of one colour that is neither background nor text."""
    rows = []
    for y in range(top(img), H):
        run, best, prev = 0, 0, None
        for x in range(W):
            c = pixel(img, x, y)
            run = run + 1 if c == prev else 1
            prev = c
            if not near(c, WHITE, 40) and max(c) > 40:
                best = max(best, run)
        if best >= 100:
            rows.append(y)
    return rows
'''


def run(isolated, body):
    return isolated(PRELUDE + body).check()


def test_link_text_in_link_colour_target_hidden(isolated):
    run(isolated, """
link, plain = shots("see [docs](a/(b)/c) now", "see docs now")
assert count(link, LINK) > 10, count(link, LINK)
assert count(plain, LINK) == 0
# The target is not drawn: "now" ends where it ends without the markup (each piece rounds its width up).
assert abs(rightmost_white(link) - rightmost_white(plain)) <= 3, (rightmost_white(link), rightmost_white(plain))
""")


def test_separator_line_and_headings(isolated):
    run(isolated, """
ui.setDefaultFont(FONT, 13)  # the first font added is the default one
ui.setH1Font(FONT, 40, True)
ui.setH2Font(FONT, 40, False)
rule, text, h1, h2, body = shots("a\\n***\\nb", "a\\nb", "# Big", "## Big", "Big")
assert len(line_rows(rule)) == 1 and line_rows(text) == [], (line_rows(rule), line_rows(text))
rows = white_rows(rule)
assert min(rows) < line_rows(rule)[0] < max(rows)  # between the two lines of text
# The heading font is much taller than the 13 px default; only level 1 has a separator, below it.
tall = lambda img: max(white_rows(img)) - min(white_rows(img))
assert tall(h1) >= 25 and tall(h2) >= 25 and tall(body) < 15, (tall(h1), tall(h2), tall(body))
assert len(line_rows(h1)) == 1 and line_rows(h2) == [], (line_rows(h1), line_rows(h2))
assert line_rows(h1)[0] > max(white_rows(h1))
# A new line comes before the heading.
assert min(white_rows(h1)) - top(h1) > min(white_rows(body)) - top(body) + 10
""")


def test_list_items_indent_by_steps(isolated):
    run(isolated, """
outer, inner, plain = shots("  * item", "    * item", "item")
# One indent step (21 px) further in; the text after the bullet (13 px) and the item spacing (8 px).
assert leftmost_white(inner) - leftmost_white(outer) == 21, (leftmost_white(outer), leftmost_white(inner))
assert rightmost_white(outer) - rightmost_white(plain) == 21, (rightmost_white(outer), rightmost_white(plain))
""")
