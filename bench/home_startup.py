#!/usr/bin/env python3
"""Start-up of the client beside the start-up reference, idle memory and CPU.

The reference (bench/quickpage) is a one-page Quick Controls application under
a QApplication: the least a QML desktop client with a tray does. The script
starts the simulated backend on loopback, then runs the reference and the
client in turn, offscreen, and measures for each run the time from process
start until
  - the reference's first frame,
  - the client's first frame (its start screen),
  - the client's home screen's first frame (over loopback against the backend),
with the CPU time (user + system) each process had used by then. Both client
times are printed as ratios to the reference, pair by pair, then the median.
Also the bare Qt Quick window's first frame and peak memory (the memory budget's
base), the client's peak memory at the idle home screen and, once, its CPU over
an idle minute at home.

  --load N   runs N busy processes beside the measurement (a loaded machine)

The client prints "first-frame" and "home-frame" when VESK_FIRST_FRAME_MARK and
VESK_HOME_FRAME_MARK are set (any build but a release one).

Usage: bench/home_startup.py [BUILD_DIR (default build/dev)] [--runs N] [--idle SECONDS] [--load N]
"""
import multiprocessing
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup  # noqa: E402  (the bare window's measurement)

TICKS = os.sysconf("SC_CLK_TCK")
OFFSCREEN = {"QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software"}


def start_backend(bin_dir):
    proc = subprocess.Popen([os.path.join(bin_dir, "vesk-sim-backend"), "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    base = proc.stdout.readline().strip()
    if not base.startswith("http"):
        proc.kill()
        raise RuntimeError("the simulated backend did not start")
    return proc, base


def write_config(home, base):
    with open(os.path.join(ROOT, "config", "vesk.dev.conf")) as f:
        text = f.read()
    text = re.sub(r'(?m)^builtin_hosts = .*$', f'builtin_hosts = "{base}"', text)
    text = text.replace('"../sim/', f'"{ROOT}/sim/')
    path = os.path.join(home, "vesk.conf")
    with open(path, "w") as f:
        f.write(text)
    os.makedirs(os.path.join(home, "config", "vesk"), exist_ok=True)
    with open(os.path.join(home, "config", "vesk", "vesk.conf"), "w") as f:
        f.write("[General]\nprivacyPolicyAgreed=true\n")
    return path


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def wait_marks(proc, start, marks, deadline=60):
    """Seconds from start and CPU seconds at each mark the process prints."""
    seen = {}
    while len(seen) < len(marks) and time.monotonic() < start + deadline:
        line = proc.stdout.readline()
        if not line:
            break
        mark = line.strip()
        if mark in marks and mark not in seen:
            seen[mark] = (time.monotonic() - start, cpu_seconds(proc.pid))
    missing = [m for m in marks if m not in seen]
    if missing:
        raise RuntimeError(f"{proc.args[0]} never printed {', '.join(missing)}")
    return seen


def run_reference(bin_dir):
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(bin_dir, "quick-page")], env=dict(os.environ, **OFFSCREEN),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        return wait_marks(proc, start, ["first-frame"])["first-frame"]
    finally:
        proc.wait(timeout=30)


def run_client(bin_dir, base, settle, idle=0):
    home = tempfile.mkdtemp(prefix="vesk-home-bench-")
    try:
        os.makedirs(home + "/run", mode=0o700)
        env = dict(os.environ, **OFFSCREEN)
        env.update({
            "VESK_CONFIG": write_config(home, base), "VESK_FIRST_FRAME_MARK": "1", "VESK_HOME_FRAME_MARK": "1",
            "HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
            "XDG_RUNTIME_DIR": home + "/run", "VESK_INSTANCE_SOCKET": home + "/instance.sock",
        })
        start = time.monotonic()
        proc = subprocess.Popen([os.path.join(bin_dir, "vesk")], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            marks = wait_marks(proc, start, ["first-frame", "home-frame"])
            time.sleep(settle)
            rss = peak_rss_kb(proc.pid)
            cpu = None
            if idle:
                before = cpu_seconds(proc.pid)
                time.sleep(idle)
                cpu = cpu_seconds(proc.pid) - before
            proc.terminate()
            proc.wait(timeout=10)
            return marks["first-frame"], marks["home-frame"], rss, cpu
        finally:
            if proc.poll() is None:
                proc.kill()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def busy():
    while True:
        pass


def main():
    args = sys.argv[1:]
    opts = {"--runs": 7, "--idle": 60, "--load": 0}
    for key in list(opts):
        if key in args:
            i = args.index(key)
            opts[key] = int(args[i + 1])
            del args[i:i + 2]
    build = args[0] if args else os.path.join(ROOT, "build", "dev")
    bin_dir = os.path.join(build, "bin")
    load = [multiprocessing.Process(target=busy, daemon=True) for _ in range(opts["--load"])]
    for p in load:
        p.start()
    backend, base = start_backend(bin_dir)
    try:
        bare_env = dict(os.environ, **OFFSCREEN, HOME=tempfile.mkdtemp(prefix="vesk-bench-"))
        bare, ref, client = [], [], []
        run_reference(bin_dir)  # warm-up: the file cache holds Qt's libraries from here on
        run_client(bin_dir, base, settle=0)
        for _ in range(opts["--runs"]):
            bare.append(startup.measure([os.path.join(bin_dir, "bare-window")], bare_env))
            ref.append(run_reference(bin_dir))
            client.append(run_client(bin_dir, base, settle=3))
        med = statistics.median
        bt, bm = med(r[0] for r in bare) * 1000, med(r[1] for r in bare) / 1024
        rt, rc = med(r[0] for r in ref) * 1000, med(r[1] for r in ref) * 1000
        ft, fc = med(c[0][0] for c in client) * 1000, med(c[0][1] for c in client) * 1000
        ht, hc = med(c[1][0] for c in client) * 1000, med(c[1][1] for c in client) * 1000
        cm = med(c[2] for c in client) / 1024
        first_ratio = med(c[0][0] / r[0] for c, r in zip(client, ref))
        home_ratio = med(c[1][0] / r[0] for c, r in zip(client, ref))
        print(f"{opts['--runs']} runs, {opts['--load']} busy processes beside, medians")
        print(f"bare window       first frame {bt:7.1f} ms                  peak RSS {bm:6.1f} MB")
        print(f"reference page    first frame {rt:7.1f} ms   CPU {rc:6.1f} ms")
        print(f"vesk start screen first frame {ft:7.1f} ms   CPU {fc:6.1f} ms")
        print(f"vesk home screen  first frame {ht:7.1f} ms   CPU {hc:6.1f} ms   peak RSS {cm:6.1f} MB at idle home")
        print(f"start screen / reference = {first_ratio:.2f}   (aim 1.2)")
        print(f"home screen  / reference = {home_ratio:.2f}   (aim 2.0)")
        print(f"memory at idle home - bare window = {cm - bm:+.1f} MB   (budget +40 MB)")
        if opts["--idle"]:
            _, _, _, cpu = run_client(bin_dir, base, settle=3, idle=opts["--idle"])
            print(f"idle CPU at home: {cpu:.2f} s over {opts['--idle']} s = {100 * cpu / opts['--idle']:.2f} % of a core")
    finally:
        backend.kill()
        for p in load:
            p.terminate()


if __name__ == "__main__":
    main()
