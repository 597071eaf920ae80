from . import legacy as legacy

__all__ = ["legacy"]
