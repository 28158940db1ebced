#!/usr/bin/env python3
"""Runs the example game on a private Xvfb display for a fixed number of frames, writes a
screenshot PNG and says where. scripts/run.sh uses it when there is no display.

    python3 scripts/headless_example.py [--frames N] [--screenshot PATH] [game options...]

`Example` is also what the end-to-end test drives: it starts the game with its control channel
and exchanges one command line for one answer line."""
import argparse
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import screenshot  # noqa: E402


class Xvfb:
    def __init__(self, size="1280x720x24"):
        if not shutil.which("Xvfb"):
            raise RuntimeError("Xvfb is not installed (scripts/setup.sh installs it)")
        for n in range(120 + os.getpid() % 60, 500):
            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
                break
        self.display = f":{n}"
        self.proc = subprocess.Popen(["Xvfb", self.display, "-noreset", "-screen", "0", size, "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            if self.proc.poll() is not None or time.time() > deadline:
                self.close()
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.05)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Example:
    """The example game in a child process with its control channel open."""

    def __init__(self, display, args=(), build=None, timeout=60):
        env = dict(os.environ)
        env["DISPLAY"] = display
        env["SDL_VIDEODRIVER"] = "x11"
        env.setdefault("QUARN_SOURCE_PATH", ROOT)
        if build:
            env["PYTHONPATH"] = build + os.pathsep + env.get("PYTHONPATH", "")
        self.display = display
        self.timeout = timeout
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "examples", "game.py"), "--control",
                                      *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env)
        self.answers = queue.Queue()
        self.errors = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.answers), daemon=True).start()
        threading.Thread(target=self._drain, args=(self.proc.stderr,), daemon=True).start()

    @staticmethod
    def _read(stream, answers):
        for line in stream:
            if line.startswith("control: "):
                answers.put(line[len("control: "):].rstrip("\n"))
        answers.put(None)

    def _drain(self, stream):
        for line in stream:
            self.errors.append(line)

    def ask(self, command):
        """Sends one command and returns its answer line."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        try:
            answer = self.answers.get(timeout=self.timeout)
        except queue.Empty:
            raise RuntimeError(f"no answer to {command!r} within {self.timeout} s") from None
        if answer is None:
            raise RuntimeError(f"the game ended before answering {command!r}:\n" + "".join(self.errors[-20:]))
        return answer

    def window(self):
        wid = screenshot.find_window(self.display)
        if wid is None:
            raise RuntimeError("the game's window is not on the display")
        return wid

    def close(self):
        """Asks the game to quit and returns its exit status."""
        if self.proc.poll() is None:
            try:
                self.ask("quit")
            except (RuntimeError, BrokenPipeError):
                pass
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--frames", type=int, default=180)
    parser.add_argument("--screenshot", default=os.path.join(ROOT, "build", "example-screenshot.png"))
    args, game_args = parser.parse_known_args()
    xvfb = Xvfb()
    try:
        game = Example(xvfb.display, game_args, timeout=300)
        try:
            game.ask(f"wait {args.frames}")
            width, height, pixels = screenshot.grab(xvfb.display, game.window())
            os.makedirs(os.path.dirname(os.path.abspath(args.screenshot)), exist_ok=True)
            screenshot.write_png(args.screenshot, width, height, pixels)
        finally:
            status = game.close()
    finally:
        xvfb.close()
    print(f"No display: ran the example for {args.frames} frames under Xvfb; screenshot written to {args.screenshot}")
    return status


if __name__ == "__main__":
    sys.exit(main())
