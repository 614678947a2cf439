"""What every class owning a library handle shares: ``closed``, the context manager and the
release when the object is collected. Each class holds its handle in ``_ptr`` (None once
released) and defines ``close()``."""


class ClosingHandle:
    _ptr = None  # set by the subclass once the library created the handle

    @property
    def closed(self):
        return self._ptr is None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - interpreter shutdown, or a half-made object
            pass
