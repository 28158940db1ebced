"""Path objects of our own, as a game may hand them in where open() takes a path."""


class Fspath:
    """An os.PathLike of our own, giving what it holds."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


class PathRefused(Exception):
    pass


class Refusing:
    def __fspath__(self):
        raise PathRefused("no path today")
