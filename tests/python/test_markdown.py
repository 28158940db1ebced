"""Markdown text drawn by a running interface, checked by the pixels read back."""
import ctypes

import pytest

import quarnengine as q

W, H = 320, 240
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SETTLE = 3
WHITE = (255, 255, 255)
LINK = (66, 150, 250)  # the style's hovered-button colour

gl = ctypes.CDLL("libGL.so.1")


class Page(q.UIElement):
    """Shows each text for SETTLE frames, keeps what the screen showed at the end of each, and
    closes the window after the last: a run of so many steps gives as many frames only where a
    frame takes a step's time, and on a slow llvmpipe path it gave one shot short."""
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
            if len(self.shots) == len(self.texts):
                self.window.close()
        index = min(self.frame // SETTLE, len(self.texts) - 1)
        self.manager.markdown(self.texts[index])
        self.frame += 1


class Screen:
    def __init__(self):
        self.window = q.Window_(q.iVec2(W, H))
        self.ui = self.window.create(q.UIManager_)

    def shots(self, *texts):
        """What the screen shows for each text in turn."""
        page = self.ui.create(Page, list(texts))
        self.window.run()
        return page.shots


@pytest.fixture
def screen(tmp_path, monkeypatch, context):
    monkeypatch.chdir(tmp_path)  # Dear ImGui writes its imgui.ini into the working directory
    return Screen()


def pixel(img, x, y):
    """RGB at x, y from the top left."""
    o = ((H - 1 - y) * W + x) * 4
    return tuple(img[o:o + 3])


def near(c, ref, tol=3):
    return all(abs(a - b) <= tol for a, b in zip(c, ref))


def count(img, ref, tol=3):
    return sum(near(pixel(img, x, y), ref, tol) for y in range(H) for x in range(W))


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


def tall(img):
    return max(white_rows(img)) - min(white_rows(img))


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


@pytest.mark.forked
def test_link_text_in_link_colour_target_hidden(screen):
    link, plain = screen.shots("see [docs](a/(b)/c) now", "see docs now")
    assert count(link, LINK) > 10
    assert count(plain, LINK) == 0
    # The target is not drawn: "now" ends where it ends without the markup (each piece rounds its width up).
    assert rightmost_white(link) == pytest.approx(rightmost_white(plain), abs=3)


@pytest.fixture
def fonts(screen):
    """40 px heading fonts over the 13 px default one."""
    screen.ui.setDefaultFont(FONT, 13)  # the first font added is the default one
    screen.ui.setH1Font(FONT, 40, True)
    screen.ui.setH2Font(FONT, 40, False)
    return screen


@pytest.mark.forked
def test_separator_line_between_two_lines(fonts):
    rule, text = fonts.shots("a\n***\nb", "a\nb")
    assert len(line_rows(rule)) == 1 and line_rows(text) == []
    rows = white_rows(rule)
    assert min(rows) < line_rows(rule)[0] < max(rows)


@pytest.mark.forked
def test_headings_in_their_font_with_a_separator_below_level_one(fonts):
    h1, h2, body = fonts.shots("# Big", "## Big", "Big")
    # The heading font is much taller than the 13 px default; only level 1 has a separator, below it.
    assert tall(h1) >= 25 and tall(h2) >= 25 and tall(body) < 15
    assert len(line_rows(h1)) == 1 and line_rows(h2) == []
    assert line_rows(h1)[0] > max(white_rows(h1))
    # A new line comes before the heading.
    assert min(white_rows(h1)) - top(h1) > min(white_rows(body)) - top(body) + 10


@pytest.mark.forked
def test_list_items_indent_by_steps(screen):
    outer, inner, plain = screen.shots("  * item", "    * item", "item")
    # One indent step (21 px) further in; the text after the bullet (13 px) and the item spacing (8 px).
    assert leftmost_white(inner) - leftmost_white(outer) == 21
    assert rightmost_white(outer) - rightmost_white(plain) == 21
