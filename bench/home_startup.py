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
  --disk-load N  runs N processes beside it that keep writing 256 MB and
             syncing it to disk, on the disk the client's files are on (a busy
             disk: a write that ends in fdatasync then waits)
  --without-dev-root  leaves the development root out of the settings, as a
             release build's are: the system's store then holds every root
             the client adds (where it holds the built-in one)
  --base DIR a second client build (a build folder, or a copy of one's bin/
             and lib/) measured in turn with the first, run by run, which
             goes first alternating, so that both see the same machine; its
             figures are printed beside, and the first build's times as
             ratios to the base's, pair by pair (median and range)

With the development log on (any build but a release one), the client's
start-up is also broken down by the log's time stamps: from process start
until "Go to home screen" (the start screen hands over), and from there to
the home screen's first frame.

The client prints "first-frame" and "home-frame" when VESK_FIRST_FRAME_MARK and
VESK_HOME_FRAME_MARK are set (any build but a release one).

Usage: bench/home_startup.py [BUILD_DIR (default build/dev)] [--runs N] [--idle SECONDS] [--load N] [--disk-load N] [--base DIR]
                             [--without-dev-root]
"""
import datetime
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
LOG_LINE = re.compile(r"\[vesk (\d\d):(\d\d):(\d\d)\.(\d\d\d)\] (.*)")
HANDOVER = "Go to home screen"
OFFSCREEN = {"QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software"}


def start_backend(bin_dir):
    proc = subprocess.Popen([os.path.join(bin_dir, "vesk-sim-backend"), "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    base = proc.stdout.readline().strip()
    if not base.startswith("http"):
        proc.kill()
        raise RuntimeError("the simulated backend did not start")
    return proc, base


WITHOUT_DEV_ROOT = False


def write_config(home, base):
    with open(os.path.join(ROOT, "config", "vesk.dev.conf")) as f:
        text = f.read()
    text = re.sub(r'(?m)^builtin_hosts = .*$', f'builtin_hosts = "{base}"', text)
    if WITHOUT_DEV_ROOT:
        text = re.sub(r'(?m)^extra_root_certificate = .*\n', '', text)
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


def log_stamp(path, text, start_wall):
    """Seconds from start_wall (time.time()) to the first log line that is text."""
    day = datetime.datetime.fromtimestamp(start_wall).replace(hour=0, minute=0, second=0, microsecond=0).timestamp()
    with open(path, errors="replace") as f:
        for line in f:
            m = LOG_LINE.match(line)
            if m and m.group(5) == text:
                h, mi, sec, ms = (int(x) for x in m.groups()[:4])
                return day + h * 3600 + mi * 60 + sec + ms / 1000 - start_wall
    return None


def run_client(bin_dir, base, settle, idle=0):
    home = tempfile.mkdtemp(prefix="vesk-home-bench-")
    try:
        os.makedirs(home + "/run", mode=0o700)
        env = dict(os.environ, **OFFSCREEN)
        env.update({
            "VESK_CONFIG": write_config(home, base), "VESK_FIRST_FRAME_MARK": "1", "VESK_HOME_FRAME_MARK": "1",
            "HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
            "XDG_RUNTIME_DIR": home + "/run", "VESK_INSTANCE_SOCKET": home + "/instance.sock",
            # A copied build finds its own libraries first.
            "LD_LIBRARY_PATH": os.path.join(os.path.dirname(bin_dir), "lib"),
        })
        log_path = os.path.join(home, "client.log")
        with open(log_path, "w") as log:
            start_wall = time.time()
            start = time.monotonic()
            proc = subprocess.Popen([os.path.join(bin_dir, "vesk")], env=env,
                                    stdout=subprocess.PIPE, stderr=log, text=True)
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
            handover = log_stamp(log_path, HANDOVER, start_wall)
            return marks["first-frame"], marks["home-frame"], rss, cpu, handover
        finally:
            if proc.poll() is None:
                proc.kill()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def busy():
    while True:
        pass


def disk_busy(folder):
    chunk = b"\0" * (1 << 20)
    path = os.path.join(folder, f"disk-load-{os.getpid()}")
    while True:
        with open(path, "wb") as f:
            for _ in range(256):
                f.write(chunk)
            f.flush()
            os.fdatasync(f.fileno())
        os.unlink(path)


def report(name, client, ref):
    med = statistics.median
    ft, fc = med(c[0][0] for c in client) * 1000, med(c[0][1] for c in client) * 1000
    ht, hc = med(c[1][0] for c in client) * 1000, med(c[1][1] for c in client) * 1000
    fmin, hmin = min(c[0][0] for c in client) * 1000, min(c[1][0] for c in client) * 1000
    cm = med(c[2] for c in client) / 1024
    first_ratio = med(c[0][0] / r[0] for c, r in zip(client, ref))
    home_ratio = med(c[1][0] / r[0] for c, r in zip(client, ref))
    print(f"{name} start screen first frame {ft:7.1f} ms (min {fmin:7.1f})   CPU {fc:6.1f} ms")
    print(f"{name} home screen  first frame {ht:7.1f} ms (min {hmin:7.1f})   CPU {hc:6.1f} ms   peak RSS {cm:6.1f} MB at idle home")
    handovers = [c for c in client if c[4] is not None]
    if handovers:
        go = med(c[4] for c in handovers) * 1000
        to_home = med(c[1][0] - c[4] for c in handovers) * 1000
        print(f"{name} breakdown: first frame {ft:.1f} -> \"{HANDOVER}\" {go:.1f} -> home frame {ht:.1f} ms"
              f"   (hand-over to home frame {to_home:.1f} ms)")
    print(f"{name} start screen / reference = {first_ratio:.2f}   (aim 1.2)")
    print(f"{name} home screen  / reference = {home_ratio:.2f}   (aim 2.0)")
    return cm


def compare(client, base_client):
    """The first build's times over the base's, run by run (each pair ran back to back)."""
    for label, i in (("start screen", 0), ("home screen ", 1)):
        ratios = sorted(c[i][0] / b[i][0] for c, b in zip(client, base_client))
        print(f"vesk / base {label} first frame = {statistics.median(ratios):.3f}   "
              f"(pairs {ratios[0]:.3f} - {ratios[-1]:.3f})")
    mem = statistics.median(c[2] / b[2] for c, b in zip(client, base_client))
    print(f"vesk / base peak RSS at idle home = {mem:.3f}")


def main():
    args = sys.argv[1:]
    opts = {"--runs": 7, "--idle": 60, "--load": 0, "--disk-load": 0}
    global WITHOUT_DEV_ROOT
    if "--without-dev-root" in args:
        WITHOUT_DEV_ROOT = True
        args.remove("--without-dev-root")
    base_build = None
    if "--base" in args:
        i = args.index("--base")
        base_build = args[i + 1]
        del args[i:i + 2]
    for key in list(opts):
        if key in args:
            i = args.index(key)
            opts[key] = int(args[i + 1])
            del args[i:i + 2]
    build = args[0] if args else os.path.join(ROOT, "build", "dev")
    bin_dir = os.path.join(build, "bin")
    base_bin = os.path.join(base_build, "bin") if base_build else None
    load = [multiprocessing.Process(target=busy, daemon=True) for _ in range(opts["--load"])]
    # Beside the clients' homes, which the temporary folder holds too.
    disk_folder = tempfile.mkdtemp(prefix="vesk-disk-load-")
    load += [multiprocessing.Process(target=disk_busy, args=(disk_folder,), daemon=True) for _ in range(opts["--disk-load"])]
    for p in load:
        p.start()
    backend, base = start_backend(bin_dir)
    try:
        bare_env = dict(os.environ, **OFFSCREEN, HOME=tempfile.mkdtemp(prefix="vesk-bench-"))
        bare, ref, client, base_client = [], [], [], []
        run_reference(bin_dir)  # warm-up: the file cache holds Qt's libraries from here on
        run_client(bin_dir, base, settle=0)
        if base_bin:
            run_client(base_bin, base, settle=0)
        for i in range(opts["--runs"]):
            bare.append(startup.measure([os.path.join(bin_dir, "bare-window")], bare_env))
            ref.append(run_reference(bin_dir))
            # Which build goes first alternates, so neither always runs second.
            order = [(client, bin_dir), (base_client, base_bin)] if i % 2 == 0 else [(base_client, base_bin), (client, bin_dir)]
            for runs, where in order:
                if where:
                    runs.append(run_client(where, base, settle=3))
        med = statistics.median
        bt, bm = med(r[0] for r in bare) * 1000, med(r[1] for r in bare) / 1024
        rt, rc = med(r[0] for r in ref) * 1000, med(r[1] for r in ref) * 1000
        print(f"{opts['--runs']} runs, {opts['--load']} busy and {opts['--disk-load']} disk-writing processes beside, medians")
        print(f"bare window       first frame {bt:7.1f} ms                  peak RSS {bm:6.1f} MB")
        print(f"reference page    first frame {rt:7.1f} ms   CPU {rc:6.1f} ms")
        if base_bin:
            report("base", base_client, ref)
        cm = report("vesk", client, ref)
        if base_bin:
            compare(client, base_client)
        print(f"memory at idle home - bare window = {cm - bm:+.1f} MB   (budget +40 MB)")
        if opts["--idle"]:
            _, _, _, cpu, _ = run_client(bin_dir, base, settle=3, idle=opts["--idle"])
            print(f"idle CPU at home: {cpu:.2f} s over {opts['--idle']} s = {100 * cpu / opts['--idle']:.2f} % of a core")
    finally:
        backend.kill()
        for p in load:
            p.terminate()
            p.join()
        shutil.rmtree(disk_folder, ignore_errors=True)


if __name__ == "__main__":
    main()
