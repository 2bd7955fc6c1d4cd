#!/usr/bin/env python3
"""How long a kelvaro:// request takes to reach the sign, and what it costs Kelvaro's main thread.

Starts simulated signs and Kelvaro in temporary XDG folders (on a private Xvfb display when Xvfb is
installed) and measures, in one run:

1. Latency beside its floor. `kelvaro URL` again and again, each request lighting a new colour: the
   time from starting the `kelvaro URL` process to the simulator printing the request's COLOR line.
   After each one the floor is timed the same way: a statically linked C client
   (bench/UrlFloorClient.c) handing the same URL over a local socket to a listener that lights
   another simulated sign (bench/UrlFloorListener.c). The two take turns, so both meet the same
   machine.
2. Main-thread work per request against the length of the list. A second Kelvaro with a saved list
   of --presets presets runs beside the first (the three built-in presets); the two take turns
   receiving `kelvaro://preset?name=...` requests, and for each the CPU time of Kelvaro's main
   thread (/proc/<pid>/task/<pid>/schedstat) from idle to idle again is what the request cost it.
   The names requested lie in the second half of the long list, so every lookup passes over at
   least half of it.

Prints medians, the ratios and the machine with its load average before and after.

usage: bench/url-request-latency.py [--build build] [--requests 200] [--work-requests 30]
                                    [--presets 20000]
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

QUIET_SECONDS = 0.15
POLL_SECONDS = 0.01
WARM_UP = 5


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


def load_average():
    with open("/proc/loadavg") as loadavg:
        return loadavg.read().strip()


def preset_list(count):
    """A presets.plist of `count` presets named "Preset 0", "Preset 1", ..."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<array>\n']
    emoji = ["\U0001F3A7", "\U0001F4DE", "", "\u2615"]
    for index in range(count):
        parts.append(f"\t<dict>\n\t\t<key>name</key>\n\t\t<string>Preset {index}</string>\n"
                     f"\t\t<key>emoji</key>\n\t\t<string>{emoji[index % 4]}</string>\n"
                     f"\t\t<key>red</key>\n\t\t<integer>{index * 37 % 256}</integer>\n"
                     f"\t\t<key>blue</key>\n\t\t<integer>{index * 91 % 256}</integer>\n"
                     f"\t\t<key>green</key>\n\t\t<integer>{index * 53 % 256}</integer>\n\t</dict>\n")
    parts.append("</array>\n</plist>\n")
    return "".join(parts)


def fresh_environment(base, folder, presets):
    """HOME and the XDG folders, empty, under `folder`, marked as having seen the introduction, with
    `presets` saved presets when it is not 0."""
    environment = dict(base)
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        path = os.path.join(folder, name)
        os.makedirs(path, mode=0o700)
        environment[name] = path
    os.makedirs(os.path.join(environment["XDG_CONFIG_HOME"], "Kelvaro"))
    with open(os.path.join(environment["XDG_CONFIG_HOME"], "Kelvaro", "defaults.plist"), "w") as defaults:
        defaults.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n'
                       "<dict><key>OnboardingComplete</key><true/></dict>\n</plist>\n")
    if presets:
        os.makedirs(os.path.join(environment["XDG_DATA_HOME"], "Kelvaro"))
        with open(os.path.join(environment["XDG_DATA_HOME"], "Kelvaro", "presets.plist"), "w") as file:
            file.write(preset_list(presets))
    return environment


class Sign:
    """A simulated sign whose output lines are collected."""

    def __init__(self, simulator, link, environment, processes):
        self.link = link
        self.process = subprocess.Popen([simulator, "--link", link], stdout=subprocess.PIPE, env=environment)
        processes.append(self.process)
        self.lines = queue.Queue()
        threading.Thread(target=read_lines, args=(self.process.stdout, self.lines), daemon=True).start()
        wait_for(self.lines, lambda line: line.startswith("READY "), 10, "the simulator")

    def wait_for_activation(self, what):
        """The moment of the next COLOR line, once the activation has ended."""
        moment, _ = wait_for(self.lines, lambda line: line.startswith("COLOR "), 10, f"the colour of {what}")
        wait_for(self.lines, lambda line: line.startswith("BRIGHTNESS "), 10, f"the end of {what}")
        return moment


def start_kelvaro(app, environment, sign, processes, timeout):
    environment = dict(environment, KELVARO_SIGN_PORTS=sign.link)
    kelvaro = subprocess.Popen([app], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
    processes.append(kelvaro)
    wait_for(sign.lines, lambda line: line == "HELLO", timeout, "Kelvaro to find the sign")
    socket = os.path.join(environment["XDG_RUNTIME_DIR"], "kelvaro.socket")
    deadline = time.time() + timeout
    while not os.path.exists(socket) and time.time() < deadline:
        time.sleep(0.05)
    time.sleep(0.5)  # let the launch settle (the sign's handshake, the first state save)
    return kelvaro


def main_thread_nanoseconds(pid):
    with open(f"/proc/{pid}/task/{pid}/schedstat") as schedstat:
        return int(schedstat.read().split()[0])


def wait_until_quiet(pid):
    """Waits until the main thread's CPU time stands still; the time it had then."""
    last = main_thread_nanoseconds(pid)
    quiet_since = time.perf_counter()
    while time.perf_counter() - quiet_since < QUIET_SECONDS:
        time.sleep(POLL_SECONDS)
        now = main_thread_nanoseconds(pid)
        if now != last:
            last = now
            quiet_since = time.perf_counter()
    return last


def finish_client(client, what):
    if client.wait(timeout=10) != 0:
        sys.exit(f"{what} exited with {client.returncode}")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(round(fraction * len(ordered))) - 1))]


def milliseconds(value):
    return f"{value:.2f} ms" if value < 10 else f"{value:.1f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build folder (default: build)")
    parser.add_argument("--requests", type=int, default=200, help="requests to time (at least 100)")
    parser.add_argument("--work-requests", type=int, default=30,
                        help="requests whose main-thread work is measured, for each list (default: 30)")
    parser.add_argument("--presets", type=int, default=20000, help="presets of the long list (default: 20000)")
    arguments = parser.parse_args()
    if arguments.requests < 100:
        sys.exit("time at least 100 requests")
    if arguments.presets < 6:
        sys.exit("a long list has at least 6 presets")

    def program(path):
        full = os.path.abspath(os.path.join(arguments.build, path))
        if not os.access(full, os.X_OK):
            sys.exit(f"missing {full}: build first")
        return full

    app = program("src/app/kelvaro")
    simulator = program("tools/sign-simulator/kelvaro-sign-simulator")
    floor_client = program("bench/kelvaro-bench-url-floor-client")
    floor_listener = program("bench/kelvaro-bench-url-floor-listener")

    print(f"machine: {machine()}")
    print(f"load average before: {load_average()}")
    root = tempfile.mkdtemp(prefix="kelvaro-bench-")
    base = dict(os.environ)
    base.pop("WAYLAND_DISPLAY", None)
    processes = []
    try:
        xvfb = start_xvfb(base)
        if xvfb:
            processes.append(xvfb)

        # 1. `kelvaro URL` to COLOR beside the floor.
        short = fresh_environment(base, os.path.join(root, "short"), 0)
        short_sign = Sign(simulator, os.path.join(root, "sign-short"), base, processes)
        kelvaro = start_kelvaro(app, short, short_sign, processes, 20)
        floor_sign = Sign(simulator, os.path.join(root, "sign-floor"), base, processes)
        floor_socket = os.path.join(root, "floor.socket")
        listener = subprocess.Popen([floor_listener, floor_socket, floor_sign.link], stdout=subprocess.PIPE, env=base)
        processes.append(listener)
        if listener.stdout.readline().strip() != b"READY":
            sys.exit("the floor's listener did not start")

        latencies, floors = [], []
        for index in range(arguments.requests + WARM_UP):
            colour = f"{(index * 7919) & 0xFFFFFF:06X}"
            url = f"kelvaro://update?name=bench{index}&color={colour}"
            turns = [("kelvaro", [app, url], short, short_sign, latencies),
                     ("floor", [floor_client, floor_socket, url], base, floor_sign, floors)]
            if index % 2:
                turns.reverse()
            for what, command, environment, sign, durations in turns:
                start = time.perf_counter()
                client = subprocess.Popen(command, stdout=subprocess.DEVNULL, env=environment)
                moment = sign.wait_for_activation(f"{what} {url}")
                finish_client(client, f"{what} {url}")
                if index >= WARM_UP:  # the first few warm the caches
                    durations.append((moment - start) * 1000)

        latency, floor = statistics.median(latencies), statistics.median(floors)
        print(f"kelvaro URL start to COLOR, {len(latencies)} requests: median {milliseconds(latency)}, "
              f"95th percentile {milliseconds(percentile(latencies, 0.95))}, "
              f"min / max {milliseconds(min(latencies))} / {milliseconds(max(latencies))}")
        print(f"floor (static C client, listener writing to the sign), {len(floors)} requests: "
              f"median {milliseconds(floor)}, 95th percentile {milliseconds(percentile(floors, 0.95))}")
        print(f"ratio of the medians: {latency / floor:.2f}x")
        sys.stdout.flush()

        # 2. Main-thread work per request, the built-in list beside a long one.
        long_environment = fresh_environment(base, os.path.join(root, "long"), arguments.presets)
        long_sign = Sign(simulator, os.path.join(root, "sign-long"), base, processes)
        long_kelvaro = start_kelvaro(app, long_environment, long_sign, processes, 180)
        count = arguments.presets
        built_in = ["Available", "Meeting", "Kelvaro"]
        costs = {3: [], count: []}
        for index in range(arguments.work_requests + WARM_UP):
            turns = [(3, kelvaro.pid, short, short_sign, built_in[index % 3]),
                     (count, long_kelvaro.pid, long_environment, long_sign,
                      f"Preset {count - 1 - (index * 7919) % (count // 2)}")]
            if index % 2:
                turns.reverse()
            for presets, pid, environment, sign, name in turns:
                url = f"kelvaro://preset?name={name.replace(' ', '%20')}"
                before = wait_until_quiet(pid)
                client = subprocess.Popen([app, url], stdout=subprocess.DEVNULL, env=environment)
                sign.wait_for_activation(url)
                finish_client(client, url)
                after = wait_until_quiet(pid)
                # The first status change of a run loads the TLS and keyring libraries.
                if index >= WARM_UP:
                    costs[presets].append((after - before) / 1e6)
        for presets in (3, count):
            values = costs[presets]
            print(f"main thread per request, {presets} presets, {len(values)} requests: "
                  f"median {milliseconds(statistics.median(values))}, max {milliseconds(max(values))}")
        print(f"ratio of the medians, {count} to 3 presets: "
              f"{statistics.median(costs[count]) / statistics.median(costs[3]):.2f}x")
        print(f"load average after: {load_average()}")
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
