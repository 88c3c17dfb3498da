#!/usr/bin/env python3
"""Start-up to the home screen, idle memory and idle CPU, beside a bare Qt Quick window.

Starts the simulated backend on loopback, then runs the client and the bare
window alternately, offscreen. For the client it measures the time from process
start until the home screen's first frame (the client prints "home-frame" when
VESK_HOME_FRAME_MARK is set; any build but a release one), the peak resident
memory after the home screen has idled a few seconds, and, once, the CPU time
used over an idle minute at home.

Usage: bench/home_startup.py [BUILD_DIR (default build/dev)] [--runs N] [--idle SECONDS]
"""
import re
import os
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


def run_client(bin_dir, base, settle, idle=0):
    home = tempfile.mkdtemp(prefix="vesk-home-bench-")
    try:
        os.makedirs(home + "/run", mode=0o700)
        env = dict(os.environ)
        env.update({
            "QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software",
            "VESK_CONFIG": write_config(home, base), "VESK_HOME_FRAME_MARK": "1",
            "HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
            "XDG_RUNTIME_DIR": home + "/run", "VESK_INSTANCE_SOCKET": home + "/instance.sock",
        })
        start = time.monotonic()
        proc = subprocess.Popen([os.path.join(bin_dir, "vesk")], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            deadline = start + 60
            to_home = None
            while time.monotonic() < deadline:
                line = proc.stdout.readline()
                if not line:
                    break
                if line.strip() == "home-frame":
                    to_home = time.monotonic() - start
                    break
            if to_home is None:
                raise RuntimeError("the home screen never came up")
            time.sleep(settle)
            rss = peak_rss_kb(proc.pid)
            cpu = None
            if idle:
                before = cpu_seconds(proc.pid)
                time.sleep(idle)
                cpu = cpu_seconds(proc.pid) - before
            proc.terminate()
            proc.wait(timeout=10)
            return to_home, rss, cpu
        finally:
            if proc.poll() is None:
                proc.kill()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    args = sys.argv[1:]
    opts = {"--runs": 5, "--idle": 60}
    for key in list(opts):
        if key in args:
            i = args.index(key)
            opts[key] = int(args[i + 1])
            del args[i:i + 2]
    build = args[0] if args else os.path.join(ROOT, "build", "dev")
    bin_dir = os.path.join(build, "bin")
    backend, base = start_backend(bin_dir)
    try:
        home = tempfile.mkdtemp(prefix="vesk-bench-")
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software",
                    "VESK_FIRST_FRAME_MARK": "1", "VESK_QUIT_AFTER_FIRST_FRAME": "1", "HOME": home})
        bare, client = [], []
        for _ in range(opts["--runs"]):
            bare.append(startup.measure([os.path.join(bin_dir, "bare-window")], env))
            client.append(run_client(bin_dir, base, settle=3))
        bt = statistics.median(r[0] for r in bare) * 1000
        bm = statistics.median(r[1] for r in bare) / 1024
        ct = statistics.median(r[0] for r in client) * 1000
        cm = statistics.median(r[1] for r in client) / 1024
        print(f"bare  first frame {bt:8.1f} ms   peak RSS {bm:7.1f} MB   ({opts['--runs']} runs)")
        print(f"vesk  home screen {ct:8.1f} ms   peak RSS {cm:7.1f} MB at idle home")
        print(f"time ratio   vesk/bare = {ct / bt:.2f}   (budget 1.5)")
        print(f"memory       vesk-bare = {cm - bm:+.1f} MB   (budget +40 MB)")
        if opts["--idle"]:
            _, _, cpu = run_client(bin_dir, base, settle=3, idle=opts["--idle"])
            print(f"idle CPU at home: {cpu:.2f} s over {opts['--idle']} s = {100 * cpu / opts['--idle']:.2f} % of a core")
    finally:
        backend.kill()


if __name__ == "__main__":
    main()
