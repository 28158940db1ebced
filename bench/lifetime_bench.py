"""Create-and-drop loops: resident memory before and after must stay flat.

    QUARN_SOURCE_PATH=. SDL_VIDEODRIVER=offscreen PYTHONPATH=build python3 bench/lifetime_bench.py [ELEMENTS] [WINDOWS]

Prints the resident set size (VmRSS) after a warm-up and after each of two rounds of the
element loop and of the window loop. Elements are Python subclasses holding a cycle through a delegate; each window gets
a timer manager with a timer bound to its owner's method, an event manager with a listener and
a run of one step."""
import gc
import sys
import time

import quarnengine as q


def rss_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Element(q.TestManagedElement):
    def __init__(self, manager):
        super().__init__(manager)
        self.delegate = q.Delegate()
        self.delegate.bind(self.poke)  # element -> delegate -> bound method -> element

    def poke(self):
        pass


class Game:
    def __init__(self):
        self.window = q.Window_(q.iVec2(32, 32))
        self.tm = self.window.create(q.TimerManager)
        self.tm.addTimer(self.tick, 0.0, True)
        self.em = self.window.create(q.EventManager_)
        self.listener = self.em.create(q.EventListener_)
        self.listener.onSetActive.bind(self.tick)

    def tick(self):
        pass


def elements(count):
    for _ in range(count // 1000):
        manager = q.TestManager()
        for _ in range(1000):
            manager.create(Element)
        half = manager.getElements()[::2]
        for element in half:
            element.delete()
        del manager, half, element


def windows(count):
    for _ in range(count):
        game = Game()
        game.window.run(1)
        del game


def main():
    n_elements = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    n_windows = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    context = q.Context()
    elements(2000)
    windows(20)
    gc.collect()
    start = rss_kb()
    print(f"resident after warm-up: {start} kB", flush=True)

    # Two rounds each: memory that grows with the count shows in the second round too.
    previous = start
    for loop, count, what in ((elements, n_elements, "elements created and dropped"),
                              (windows, n_windows, "windows with their components created, run and dropped")):
        for round_ in (1, 2):
            t = time.perf_counter()
            loop(count)
            gc.collect()
            now = rss_kb()
            print(f"round {round_}: {count} {what} in {time.perf_counter() - t:.1f} s: "
                  f"resident {now} kB ({now - previous:+d} kB)", flush=True)
            previous = now
    del context


if __name__ == "__main__":
    main()
