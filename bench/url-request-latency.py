#!/usr/bin/env python3
"""How long a kelvaro:// request takes to reach the sign.

Starts a simulated sign and Kelvaro in temporary XDG folders (on a private Xvfb display when
Xvfb is installed), then runs `kelvaro URL` again and again. Each request lights a new colour;
the time measured runs from starting the `kelvaro URL` process to the simulator printing the
request's COLOR line. Prints the median and the 95th percentile, with the machine they came from.

usage: bench/url-request-latency.py [--build build] [--requests 200]
"""
import argparse
import os
import platform
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def read_lines(stream, lines):
    """Puts each line of `stream` with the moment it was read into `lines`."""
    for raw in iter(stream.readline, b""):
        lines.put((time.perf_counter(), raw.decode("utf-8", "replace").rstrip("\n")))


def wait_for(lines, predicate, timeout, what):
    deadline = time.perf_counter() + timeout
    while True:
        left = deadline - time.perf_counter()
        if left <= 0:
            sys.exit(f"timed out waiting for {what}")
        try:
            moment, line = lines.get(timeout=left)
        except queue.Empty:
            continue
        if predicate(line):
            return moment, line


def start_xvfb(environment):
    if shutil.which("Xvfb") is None:
        environment["QT_QPA_PLATFORM"] = "offscreen"
        return None
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        number = display.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    environment["DISPLAY"] = ":" + number
    environment["QT_QPA_PLATFORM"] = "xcb"
    return server


def machine():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} logical CPUs, Linux {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build folder (default: build)")
    parser.add_argument("--requests", type=int, default=200, help="requests to time (at least 100)")
    arguments = parser.parse_args()
    if arguments.requests < 100:
        sys.exit("time at least 100 requests")

    app = os.path.abspath(os.path.join(arguments.build, "src/app/kelvaro"))
    simulator = os.path.abspath(os.path.join(arguments.build, "tools/sign-simulator/kelvaro-sign-simulator"))
    for program in (app, simulator):
        if not os.access(program, os.X_OK):
            sys.exit(f"missing {program}: build first")

    root = tempfile.mkdtemp(prefix="kelvaro-bench-")
    environment = dict(os.environ)
    for name, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_STATE_HOME", "state"), ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(root, folder)
        os.makedirs(path, mode=0o700)
        environment[name] = path
    environment.pop("WAYLAND_DISPLAY", None)
    processes = []
    try:
        xvfb = start_xvfb(environment)
        if xvfb:
            processes.append(xvfb)

        link = os.path.join(root, "sign")
        sign = subprocess.Popen([simulator, "--link", link], stdout=subprocess.PIPE, env=environment)
        processes.append(sign)
        sign_lines = queue.Queue()
        threading.Thread(target=read_lines, args=(sign.stdout, sign_lines), daemon=True).start()
        wait_for(sign_lines, lambda line: line.startswith("READY "), 10, "the simulator")

        environment["KELVARO_SIGN_PORTS"] = link
        kelvaro = subprocess.Popen([app], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        processes.append(kelvaro)
        wait_for(sign_lines, lambda line: line == "HELLO", 20, "Kelvaro to find the sign")
        socket = os.path.join(environment["XDG_RUNTIME_DIR"], "kelvaro.socket")
        deadline = time.time() + 10
        while not os.path.exists(socket) and time.time() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)  # let the launch settle (the sign's handshake, the first state save)

        durations = []
        for index in range(arguments.requests + 5):
            colour = f"{(index * 7919) & 0xFFFFFF:06X}"
            url = f"kelvaro://update?name=bench{index}&color={colour}"
            start = time.perf_counter()
            client = subprocess.Popen([app, url], stdout=subprocess.DEVNULL, env=environment)
            moment, _ = wait_for(sign_lines, lambda line: line.startswith("COLOR "), 10, f"the colour of {url}")
            if client.wait(timeout=10) != 0:
                sys.exit(f"`kelvaro {url}` exited with {client.returncode}")
            wait_for(sign_lines, lambda line: line.startswith("BRIGHTNESS "), 10, "the end of the activation")
            if index >= 5:  # the first few warm the caches
                durations.append((moment - start) * 1000)

        durations.sort()
        p95 = durations[min(len(durations) - 1, int(round(0.95 * len(durations))) - 1)]
        print(f"requests: {len(durations)}")
        print(f"median: {statistics.median(durations):.1f} ms")
        print(f"95th percentile: {p95:.1f} ms")
        print(f"min / max: {durations[0]:.1f} / {durations[-1]:.1f} ms")
        print(f"machine: {machine()}")
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
