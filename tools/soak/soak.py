#!/usr/bin/env python3
"""A soak of random play and crash trials of the key-value store (`make soak`).

Levels: N headless runs of the sanitizer build, each a random shipped level played with random
input (taps, drags, pauses and resumes, overlay button clicks, focus losses, launch links) written
as an automation script from a seed. A run is a fault when it exits with anything but 0, when a
sanitizer reports, when it hangs past its time-out, or when its log has an error line that is not
an expected refusal. Every fault keeps its folder: the script, the recording (when the binary
takes --record), the log and the sanitizer output, with the command that replays it.

Store trials: writers killed with SIGKILL at random moments, each followed by a run of the game
that must open the store and show every value acknowledged before the kill; then a full disk and
a read-only data dir, where a level must play on, say once that progress cannot be saved and lose
nothing already stored.

Standard library only, so it runs wherever the game builds.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DT = 1.0 / 60.0
SIZE = (1280, 720)

# Error lines that are the game refusing bad input as it should, not faults. None yet: the game
# refuses bad links and script input with warnings, so every error line is worth a look. An entry
# here needs the reason it is expected beside it.
EXPECTED_ERRORS = []
SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: \w+Sanitizer")
LEAK = re.compile(r"ERROR: LeakSanitizer")
OUTRUN = re.compile(r'^lockshot: action (\d+) [^\n]*: "([^"\n]*)" names nothing$', re.MULTILINE)


def sanitizer_env():
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    return env


def run(cmd, timeout, **kw):
    """Runs cmd in its own process group; returns (code, stdout, stderr, hung)."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         errors="replace", start_new_session=True, **kw)
    try:
        out, err = p.communicate(timeout=timeout)
        return p.returncode, out, err, False
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, err = p.communicate()
        return p.returncode, out, err, True


def takes_record(binary):
    code, out, err, _ = run([binary, "--help"], 30)
    return "--record" in out + err


def shipped_levels(assets):
    """Scenes that hold a level controller, with the buttons their first frame shows."""
    levels = []
    folder = os.path.join(assets, "scenes")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            if '"GameManager"' in f.read():
                levels.append(name[:-5])
    return levels


def level_buttons(binary, level, work):
    dump = os.path.join(work, "buttons.json")
    code, _, err, _ = run([binary, "--headless", "--scene", level, "--frames", "2", "--dt", str(DT),
                           "--seed", "1", "--data-dir", os.path.join(work, "data"), "--dump", dump],
                          120, env=sanitizer_env())
    if code != 0:
        sys.exit(f"soak: {level} does not load: {err.strip()}")
    with open(dump, encoding="utf-8") as f:
        objects = json.load(f)["objects"]
    return [o["path"] for o in objects if any(c["type"] == "Button" for c in o["components"])]


LINK_NAMES = ["Ann", "Bo", "x" * 300, "%00", "%zz", "a%20b", "\u00e9l\u00e8ve", ""]


def random_link(rng):
    pick = rng.random()
    if pick < 0.5:
        return "lockshot://play?vorthamelname=" + rng.choice(LINK_NAMES)
    if pick < 0.8:
        junk = "".join(chr(rng.randrange(0x21, 0x7f)) for _ in range(rng.randrange(0, 60)))
        return "lockshot://" + junk
    return rng.choice(["lockshot://", "lockshot://play", "lockshot://play?", "http://x/y?z=1",
                       "lockshot://play?=&&=", "lockshot://play?a=1&a=2&" + "k=v&" * 200])


def random_script(rng, frames, buttons):
    """Actions by frame; a focus loss is followed by its regain, a drag by its own length."""
    actions = []
    frame = rng.randrange(1, 30)
    w, h = SIZE
    while frame < frames - 2:
        kind = rng.choices(
            ["tap", "drag", "escape", "pausekey", "back", "click", "focus", "link", "mouse"],
            [30, 25, 6, 3, 3, 12, 5, 4, 3])[0]
        if kind == "tap":
            x, y = rng.uniform(0, w), rng.uniform(0, h)
            actions.append({"frame": frame, "touch": "began", "x": x, "y": y, "finger": 0})
            up = frame + rng.randrange(1, 6)
            actions.append({"frame": up, "touch": "ended", "x": x, "y": y, "finger": 0})
            frame = up
        elif kind == "drag":
            seconds = round(rng.uniform(0.05, 1.5), 3)
            actions.append({"frame": frame, "drag": {"from": [rng.uniform(0, w), rng.uniform(0, h)],
                                                     "to": [rng.uniform(0, w), rng.uniform(0, h)],
                                                     "seconds": seconds}})
            frame += int(seconds / DT) + 2
        elif kind in ("escape", "pausekey", "back"):
            key = {"escape": "Escape", "pausekey": "P", "back": "Back"}[kind]
            actions.append({"frame": frame, "key": key})
        elif kind == "click" and buttons:
            actions.append({"frame": frame, "click": rng.choice(buttons)})
        elif kind == "focus":
            actions.append({"frame": frame, "focus": False})
            frame += rng.randrange(1, 120)
            actions.append({"frame": frame, "focus": True})
        elif kind == "link":
            actions.append({"frame": frame, "link": random_link(rng)})
        elif kind == "mouse":
            actions.append({"frame": frame, "mouse": [rng.uniform(-50, 50), rng.uniform(-50, 50)]})
        frame += rng.randrange(1, 90)
    return actions


def error_lines(log_path):
    if not os.path.exists(log_path):
        return []
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return [l.rstrip("\n") for l in f
                if l.startswith("[error]") and not any(p.search(l) for p in EXPECTED_ERRORS)]


def close_recording(path):
    """A run killed for hanging cannot close its recording: its actions are whole lines, so the
    list is closed after the last whole one."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        json.loads(text)
        return
    except (OSError, ValueError):
        pass
    lines = text.splitlines()
    while lines:
        try:
            json.loads("\n".join(lines).rstrip().rstrip(",") + "\n]")
            break
        except ValueError:
            lines.pop()
    with open(path, "w", encoding="utf-8") as f:
        f.write(("\n".join(lines).rstrip().rstrip(",") if lines else "[") + "\n]\n")


def play_level(opts, seed, levels, buttons, record):
    rng = random.Random(seed)
    level = rng.choice(levels)
    frames = rng.randrange(opts.min_frames, opts.max_frames + 1)
    folder = os.path.join(opts.out, f"level-{seed}")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    script = os.path.join(folder, "input.json")
    actions = random_script(rng, frames, buttons[level])
    cmd = [opts.binary, "--headless", "--scene", level, "--frames", str(frames), "--dt", str(DT),
           "--seed", str(seed), "--data-dir", os.path.join(folder, "data"), "--input", script,
           "--log", os.path.join(folder, "log.txt"), "--dump", os.path.join(folder, "dump.json")]
    if record:
        cmd += ["--record", os.path.join(folder, "record.json")]
    # A menu button takes the run out of its level, and a later click on the level's buttons then
    # names nothing, which ends the script. The run is deterministic, so it is played again
    # without that click and the later ones on the same screen, up to the point where it moved on.
    dropped = 0
    for attempt in range(8):
        shutil.rmtree(os.path.join(folder, "data"), ignore_errors=True)
        with open(script, "w", encoding="utf-8") as f:
            json.dump(actions, f, indent=1)
        code, out, err, hung = run(cmd, opts.timeout, env=sanitizer_env())
        gone = OUTRUN.search(err)
        if hung or code != 2 or not gone or SANITIZER.search(err):
            break
        at, path = int(gone.group(1)), gone.group(2)
        if at >= len(actions) or actions[at].get("click") != path:
            break
        # The button's whole screen went with the level (its HUD, its score panel).
        screen = path.split("/")[1]
        actions = actions[:at] + [a for a in actions[at:]
                                  if not a.get("click", "").startswith("/" + screen + "/")]
        dropped += 1
    faults = []
    if hung:
        faults.append(f"hang: no end within {opts.timeout} s")
    elif code != 0:
        faults.append(f"exit code {code}")
    if SANITIZER.search(err):
        faults.append("sanitizer report")
    faults += ["log: " + l for l in error_lines(os.path.join(folder, "log.txt"))]
    played = 0
    try:
        with open(os.path.join(folder, "dump.json"), encoding="utf-8") as f:
            played = json.load(f)["frame"]
    except (OSError, ValueError, KeyError):
        pass
    result = {"seed": seed, "level": level, "frames": played, "faults": faults, "reruns": dropped,
              "leak": bool(LEAK.search(err)), "folder": folder, "command": cmd}
    if faults:
        with open(os.path.join(folder, "stderr.txt"), "w", encoding="utf-8") as f:
            f.write(err)
        with open(os.path.join(folder, "replay.sh"), "w", encoding="utf-8") as f:
            replay = os.path.join(folder, "record.json") if record else script
            if record:
                close_recording(os.path.join(folder, "record.json"))
            fresh = os.path.join(folder, "replay-data")
            again = cmd[:cmd.index("--input")] + ["--input", replay]
            again[again.index("--data-dir") + 1] = fresh
            f.write("#!/bin/sh\n# the input this run received, replayed on a fresh data dir\n"
                    f"rm -rf '{fresh}'\n" + " ".join(f"'{a}'" for a in again) + "\n")
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return result


def soak_levels(opts):
    levels = shipped_levels(opts.assets)
    if not levels:
        sys.exit("soak: no shipped level found in " + opts.assets)
    work = tempfile.mkdtemp(prefix="soak-discover-")
    buttons = {l: level_buttons(opts.binary, l, work) for l in levels}
    shutil.rmtree(work, ignore_errors=True)
    record = takes_record(opts.binary)
    started = time.monotonic()
    seeds = range(opts.seed, opts.seed + opts.levels)
    with ThreadPoolExecutor(opts.jobs) as pool:
        results = list(pool.map(lambda s: play_level(opts, s, levels, buttons, record), seeds))
    took = time.monotonic() - started
    faulty = [r for r in results if r["faults"]]
    print(f"levels: {len(results)} played ({', '.join(levels)}), "
          f"{sum(r['frames'] for r in results)} frames, {len(faulty)} faults, "
          f"{sum(r['leak'] for r in results)} leaks, {took:.1f} s with {opts.jobs} jobs, "
          f"{sum(r['reruns'] > 0 for r in results)} replayed without a click that outlived its "
          f"scene"
          + ("" if record else " (this binary has no --record: the generated scripts stand in)"))
    for r in faulty:
        print(f"  FAULT seed {r['seed']} {r['level']}: {'; '.join(r['faults'][:3])}")
        print(f"    replay: sh {os.path.join(r['folder'], 'replay.sh')}")
    return len(faulty)


# --- store trials ------------------------------------------------------------------------------

def game_store(opts, data_dir, work, extra=(), frames=None, preexec=None):
    """One run of the game on data_dir: (exit code, store of its dump, warnings and errors)."""
    dump, log = os.path.join(work, "check.json"), os.path.join(work, "check.log")
    for p in (dump, log):
        if os.path.exists(p):
            os.remove(p)
    code, _, err, hung = run([opts.binary, "--headless", "--scene", opts.check_scene, "--frames",
                              str(frames or opts.check_frames), "--dt", str(DT), "--seed", "1", "--data-dir",
                              data_dir, "--dump", dump, "--log", log, *extra],
                             opts.timeout, env=sanitizer_env(), preexec_fn=preexec)
    store = {}
    if os.path.exists(dump):
        with open(dump, encoding="utf-8") as f:
            store = json.load(f)["store"]
    lines = []
    if os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            lines = [l.rstrip("\n") for l in f if not l.startswith("[info]")]
    if hung or SANITIZER.search(err):
        code = -1
    return code, store, lines


def acknowledged_lost(acks, store):
    """Keys whose store value is older than the last acknowledged one."""
    last = {}
    for line in acks:
        parts = line.split()
        if len(parts) == 4 and parts[0] == "ack":
            last[parts[1]] = (parts[2], int(parts[3]))
    lost = []
    for key, (kind, n) in last.items():
        v = store.get(key, {}).get(kind)
        have = (int(v.split()[-1]) if kind == "text" else int(v)) if v is not None else -1
        if have < n:
            lost.append(f"{key}={n} (store has {v})")
    return lost


def kill_writer(opts, i, rng, work):
    """The store's own writer, which acknowledges each write on its output as it returns."""
    data = os.path.join(work, "data")
    p = subprocess.Popen([opts.trial_binary, data, str(i), "1000000"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, env=sanitizer_env())
    time.sleep(rng.uniform(0.0, opts.kill_window))
    p.send_signal(signal.SIGKILL)
    acks = p.stdout.read().splitlines()
    p.wait()
    code, store, lines = game_store(opts, data, work)
    return len(acks), acknowledged_lost(acks, store), code, lines


def kill_game(opts, i, rng, work):
    """The game itself, seeding values by --store and playing a level (progress, tutorial keys),
    dumping its state every few frames: what a complete dump shows was acknowledged."""
    data = os.path.join(work, "data")
    seeds = {f"soakSeed{k}": rng.randrange(1, 1 << 30) for k in range(rng.randrange(1, 200))}
    script = os.path.join(work, "input.json")
    with open(script, "w", encoding="utf-8") as f:
        json.dump([{"frame": n, "dump": os.path.join(work, f"at-{n}.json")}
                   for n in range(1, 600, 10)], f)
    cmd = [opts.binary, "--headless", "--scene", rng.choice(opts.levels_found), "--frames", "600",
           "--dt", str(DT), "--seed", str(i), "--data-dir", data, "--input", script]
    for key, value in seeds.items():
        cmd += ["--store", f"{key}=int:{value}"]
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         env=sanitizer_env())
    time.sleep(rng.uniform(0.0, opts.kill_window * 6))
    p.send_signal(signal.SIGKILL)
    p.wait()
    # The newest dump that reads whole; one cut off by the kill proves nothing.
    seen = None
    for n in sorted((int(f[3:-5]) for f in os.listdir(work) if f.startswith("at-")), reverse=True):
        try:
            with open(os.path.join(work, f"at-{n}.json"), encoding="utf-8") as f:
                seen = json.load(f)["store"]
            break
        except (OSError, ValueError, KeyError):
            continue
    code, store, lines = game_store(opts, data, work)
    lost = []
    if seen is not None:
        for key, value in seen.items():
            if key not in store or set(store[key]) != set(value):
                lost.append(f"{key}={value} (store has {store.get(key)})")
        for key, value in seeds.items():
            if store.get(key, {}).get("int") != value:
                lost.append(f"{key}={value} (store has {store.get(key)})")
    return (len(seen) + len(seeds) if seen is not None else 0), lost, code, lines


def kill_trial(opts, i):
    rng = random.Random(opts.seed * 7919 + i)
    work = tempfile.mkdtemp(prefix="soak-kill-", dir=opts.out)
    try:
        acked, lost, code, lines = (kill_writer if i % 2 == 0 else kill_game)(opts, i, rng, work)
    except OSError as e:
        return {"acked": 0, "lost": [], "opened": False, "folder": work, "lines": [str(e)]}
    opened = code == 0 and not any(re.search(r"corrupt|cannot be read|memory only", l)
                                   for l in lines)
    return {"acked": acked, "lost": lost, "opened": opened, "folder": work, "lines": lines}


def mount_tmpfs(path, size_kib):
    os.makedirs(path, exist_ok=True)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_kib}k", "tmpfs", path],
                       capture_output=True)
    return r.returncode == 0


def unmount(path):
    subprocess.run(["umount", path], capture_output=True)


def fill(folder):
    """Writes a filler file until the file system is full."""
    try:
        with open(os.path.join(folder, "filler"), "wb") as f:
            while True:
                f.write(b"\0" * 4096)
                f.flush()
    except OSError:
        pass


SEEDED = {"levelNumber": ("int", "3"), "CurrentLevel": ("text", "Level 2"),
          "score0": ("float", "4.25")}


def seeded_lost(store):
    """Seeded values gone from the store; levelNumber may also hold the hostile run's 9."""
    lost = []
    for key, (kind, value) in SEEDED.items():
        v = store.get(key, {}).get(kind)
        if v is None or (str(v) != value and not (key == "levelNumber" and str(v) == "9")):
            lost.append(f"{key} (has {v})")
    return lost


def unsaved_warnings(lines):
    return [l for l in lines if l.startswith("[warning]") or l.startswith("[error]")]


def file_size_limit(limit):
    import resource
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))


def hostile_dir_trial(opts, kind):
    """A data dir that stops taking writes: the game plays on, says so once, keeps what it had."""
    work = os.path.join(opts.out, "hostile")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    data = os.path.join(work, "data")
    mounted = mount_tmpfs(data, 1024)
    seeds = []
    for key, (kind_, value) in SEEDED.items():
        seeds += ["--store", f"{key}={kind_}:{value}"]
    code, _, _ = game_store(opts, data, work, seeds)
    problems = [] if code == 0 else [f"seeding run exit code {code}"]
    limit = None
    if kind == "full":
        if mounted:
            fill(data)
            how = "a full 1 MiB tmpfs"
        else:
            limit = file_size_limit(sum(os.path.getsize(os.path.join(data, f))
                                        for f in os.listdir(data)))
            how = "no mount: a file-size limit (ulimit -f) instead"
    elif mounted:
        r = subprocess.run(["mount", "-o", "remount,ro", data], capture_output=True)
        how = "a read-only tmpfs" if r.returncode == 0 else "FAULT: remount failed"
    else:
        os.chmod(data, 0o555)
        how = "a folder without write permission"
    writes = ["--store", "levelNumber=int:9", "--store", "fresh=text:new"]
    level_code, _, lines = game_store(opts, data, work, writes, frames=opts.hostile_frames,
                                      preexec=limit)
    if level_code != 0:
        problems.append(f"the level run ended with {level_code}")
    said = unsaved_warnings(lines)
    if len(said) != 1:
        problems.append(f"{len(said)} warnings and errors, not one: {said[:3]}")
    if mounted and kind == "full":
        os.remove(os.path.join(data, "filler"))
    if mounted and kind == "readonly":
        subprocess.run(["mount", "-o", "remount,rw", data], capture_output=True)
    if not mounted:
        os.chmod(data, 0o755)
    _, after, _ = game_store(opts, data, work)
    problems += ["lost " + l for l in seeded_lost(after)]
    if mounted:
        unmount(data)
    return {"kind": kind, "how": how, "problems": problems, "folder": work}


def soak_store(opts):
    started = time.monotonic()
    with ThreadPoolExecutor(opts.jobs) as pool:
        trials = list(pool.map(lambda i: kill_trial(opts, i), range(opts.kills)))
    took = time.monotonic() - started
    lost = [t for t in trials if t["lost"]]
    unopened = [t for t in trials if not t["opened"]]
    print(f"store: {len(trials)} kills, {sum(t['acked'] for t in trials)} acknowledged values checked, "
          f"{sum(len(t['lost']) for t in lost)} acknowledged values lost, {len(unopened)} stores "
          f"failing to open, {took:.1f} s")
    for t in lost + unopened:
        print(f"  FAULT {t['folder']}: lost {t['lost'][:3]}; log {t['lines'][:3]}")
    for t in trials:
        if not t["lost"] and t["opened"]:
            shutil.rmtree(t["folder"], ignore_errors=True)
    faults = len(lost) + len(unopened)
    for kind in ("full", "readonly"):
        try:
            r = hostile_dir_trial(opts, kind)
        finally:
            unmount(os.path.join(opts.out, "hostile", "data"))
        print(f"store: {kind} data dir ({r['how']}): "
              + ("plays on, says so once, nothing lost" if not r["problems"]
                 else "FAULT " + "; ".join(r["problems"])))
        if r["problems"]:
            faults += 1
        else:
            shutil.rmtree(r["folder"], ignore_errors=True)
        if r["problems"]:
            os.rename(r["folder"], r["folder"] + "-" + kind)
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--levels", type=int, default=1000)
    ap.add_argument("--kills", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1, help="seed of the first level")
    ap.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 4) - 3)))
    ap.add_argument("--min-frames", type=int, default=300)
    ap.add_argument("--max-frames", type=int, default=2400)
    ap.add_argument("--timeout", type=float, default=180, help="seconds before a run is a hang")
    ap.add_argument("--binary", default=os.path.join(ROOT, "build-asan", "bin", "lockshot"))
    ap.add_argument("--assets", default=os.path.join(ROOT, "assets"))
    ap.add_argument("--out", default=os.path.join(ROOT, "build-asan", "soak"))
    ap.add_argument("--kill-window", type=float, default=0.25, help="seconds a writer may live")
    ap.add_argument("--check-scene", default="Level 1 Tutorial")
    ap.add_argument("--check-frames", type=int, default=2)
    ap.add_argument("--hostile-frames", type=int, default=600)
    opts = ap.parse_args()
    opts.trial_binary = os.path.join(os.path.dirname(opts.binary), "store_trial")
    os.makedirs(opts.out, exist_ok=True)
    opts.levels_found = shipped_levels(opts.assets)
    faults = soak_levels(opts) if opts.levels > 0 else 0
    if opts.kills > 0:
        faults += soak_store(opts)
    print(f"soak: {faults} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
