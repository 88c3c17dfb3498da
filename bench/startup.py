#!/usr/bin/env python3
"""Start-up time and peak memory of the client beside a bare Qt Quick window.

Runs both programs alternately, several times, offscreen; measures the time
from process start until the first frame is drawn and the peak resident set
size, and prints the medians and the two ratios (client / bare window).

Usage: bench/startup.py [BUILD_DIR] [--runs N]
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_once(cmd, env):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first = None
    for line in proc.stdout:
        if line.strip() == "first-frame" and first is None:
            first = time.monotonic() - start
    proc.wait(timeout=60)
    # ru_maxrss of the children is a running maximum; measure() runs each
    # program from a fresh interpreter, so the value belongs to this program.
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if first is None:
        raise RuntimeError(f"{cmd[0]} never drew a frame (exit {proc.returncode})")
    return first, peak_kb


def measure(cmd, env):
    # A fresh interpreter per run keeps RUSAGE_CHILDREN's maximum to one program.
    code = (
        "import sys,json;sys.path.insert(0,%r);import startup as s;"
        "print(json.dumps(s.run_once(%r, %r)))" % (os.path.dirname(__file__), cmd, env)
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.strip())
    import json
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    args = [a for a in sys.argv[1:]]
    runs = 5
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    build = args[0] if args else os.path.join(ROOT, "build", "dev")
    bin_dir = os.path.join(build, "bin")
    home = tempfile.mkdtemp(prefix="vesk-bench-")
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software",
        "VESK_FIRST_FRAME_MARK": "1", "VESK_QUIT_AFTER_FIRST_FRAME": "1",
        "VESK_CONFIG": os.path.join(ROOT, "config", "vesk.dev.conf"),
        "HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
        "XDG_RUNTIME_DIR": home + "/run", "VESK_INSTANCE_SOCKET": home + "/instance.sock",
    })
    os.makedirs(home + "/run", mode=0o700, exist_ok=True)
    programs = {"bare": [os.path.join(bin_dir, "bare-window")], "vesk": [os.path.join(bin_dir, "vesk")]}
    results = {name: [] for name in programs}
    for _ in range(runs):
        for name, cmd in programs.items():
            results[name].append(measure(cmd, env))
    med = {}
    for name, rows in results.items():
        t = statistics.median(r[0] for r in rows) * 1000
        m = statistics.median(r[1] for r in rows) / 1024
        med[name] = (t, m)
        print(f"{name:5s} first frame {t:8.1f} ms   peak RSS {m:7.1f} MB   ({runs} runs)")
    print(f"time ratio   vesk/bare = {med['vesk'][0] / med['bare'][0]:.2f}")
    print(f"memory ratio vesk/bare = {med['vesk'][1] / med['bare'][1]:.2f}  (difference {med['vesk'][1] - med['bare'][1]:+.1f} MB)")


if __name__ == "__main__":
    main()
