"""A short tour of the engine."""
import quarnengine as q

print("quarnengine loaded:", sorted(n for n in dir(q) if not n.startswith("_")))
