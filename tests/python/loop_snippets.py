"""The source of sdl_input, for snippets that run as code in a fresh interpreter."""
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sdl_input.py")) as _source:
    PRELUDE = _source.read()
