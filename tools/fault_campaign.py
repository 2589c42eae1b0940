#!/usr/bin/env python3
"""Fault campaigns against the armybattle binary. Not part of the test command:
run them by hand after changes to storage, the save file or the driver.

  tools/fault_campaign.py kills   [--rounds 1000]  [--bin build/default/app/armybattle]
  tools/fault_campaign.py json    [--bin ...]      # bad JSON as save and as settings
  tools/fault_campaign.py fuzz    [--rounds 1500]  [--bin build/asan/app/armybattle]
  tools/fault_campaign.py content [--bin ...]      # every content file missing, truncated, garbage
  tools/fault_campaign.py twoproc [--rounds 100]   # two games at once on one data folder
  tools/fault_campaign.py symlink [--rounds 3]     # links out of the data folder at every place it writes

Each prints its counts (crashes, hangs, lost or corrupt files) and exits 1 when
any is not 0. `--jobs` runs that many at once (default 4).
"""
import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manpage import ManParser  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ENV = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", ARMYBATTLE_QUIET="1")
ENV.pop("DISPLAY", None)
ENV.pop("WAYLAND_DISPLAY", None)


def run(binary, args, script, timeout=120):
    """(status, stdout, stderr); status None on a hang."""
    try:
        p = subprocess.run([binary, "--headless"] + args + ["--script", "-"], input=script.encode(),
                           capture_output=True, timeout=timeout, env=ENV)
        return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None, "", ""


def crashed(status, err):
    return status is None or status < 0 or status > 2 or "ERROR: AddressSanitizer" in err or \
        "runtime error:" in err or "LeakSanitizer" in err


def log_of(out):
    lines = []
    for line in out.splitlines():
        try:
            d = json.loads(line)
        except ValueError:
            continue
        if isinstance(d, dict) and d.get("dump") == "log":
            lines += [e["text"] for e in d["entries"]]
    return lines


def verify(binary, data):
    """Starts the game on `data` and says what it found: None when the save
    verified and the settings file is a JSON object, else the fault."""
    # The session (and the save load) starts in the scene's first frame.
    status, out, err = run(binary, ["--data-dir", data, "--scene", "MainMenu"], "step 3\ndump log\n")
    if crashed(status, err):
        return "crash on restart"
    log = log_of(out)
    if any("modification detected" in t for t in log):
        return "corrupt save"
    if any("New Game Creation" in t for t in log):
        return "lost save"
    if any(".tmp-" in n for n in os.listdir(data)):
        return "temp file left after restart"
    try:
        with open(os.path.join(data, "settings.json")) as f:
            if not isinstance(json.load(f), dict):
                return "corrupt settings"
    except FileNotFoundError:
        pass
    except ValueError:
        return "corrupt settings"
    return None


# One reward (a save) and one settings change through the menu, as a player
# makes them: the shipped binary's own settings writes.
EARN = ("click FreeGemsBtn\nstep 20\nclick SettingsBtn\nstep 2\nclick HealthBarToggle\n"
        "click SettingsBackBtn\nstep 2\n")


def saving_script(n, agree=True):
    s = "step 2\nclick TongYiBtn\nstep 2\n" if agree else "step 2\n"
    return s + EARN * n


def campaign_kills(a):
    data = tempfile.mkdtemp(prefix="ab-kills-")
    verify(a.bin, data)  # the first start creates the save (a new game, not a loss)
    faults = {}
    script = saving_script(400)
    rng = random.Random(a.seed)
    for r in range(a.rounds):
        p = subprocess.Popen([a.bin, "--headless", "--data-dir", data, "--scene", "MainMenu", "--ad-host",
                              "complete", "--script", "-"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=ENV)
        p.stdin.write(script.encode())
        p.stdin.close()
        time.sleep(rng.uniform(0.0, 0.25))
        p.send_signal(signal.SIGKILL)
        p.wait()
        f = verify(a.bin, data)
        if f:
            faults[f] = faults.get(f, 0) + 1
    shutil.rmtree(data, ignore_errors=True)
    print("kills: %d random SIGKILLs during saves; faults: %s" % (a.rounds, faults or "none"))
    return not faults


# Hand-written cases in the style of JSONTestSuite's n_ (must be refused) and
# a few valid texts that are not a save (i_/y_ style).
BAD_JSON = [
    "", " ", "\ufeff", "[", "]", "{", "}", "{\"a\"", "{\"a\":", "{\"a\":1", "{\"a\":1,}", "[1,]", "[,1]",
    "[1,,2]", "{,}", "{\"a\" 1}", "{'a': 1}", "{a: 1}", "{\"a\":01}", "{\"a\":-}", "{\"a\":1.}", "{\"a\":.5}",
    "{\"a\":1e}", "{\"a\":+1}", "{\"a\":NaN}", "{\"a\":Infinity}", "{\"a\":tru}", "{\"a\":nul}",
    "{\"a\":\"\\x41\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"\\uD800\"}", "{\"a\":\"\t\"}", "{\"a\":\"\x01\"}",
    "{\"a\":\"unterminated}", "{\"a\":1}x", "{\"a\":1}{\"b\":2}", "[\"a\"]]", "\x00", "{\"a\":\x00}",
    "{\"\xff\":1}", "{\"a\":\"\xc3\x28\"}", "{\"a\":\"\xed\xa0\x80\"}", "[" * 100000, "{\"a\":" * 50000,
    "/* c */ {}", "{\"a\":1} // c", "{\"Level\":1e999}", "{\"Gems\":99999999999999999999999}",
    "{\"Level\":\"5\"}", "{\"CharacterIDs\":{}}", "{\"CharacterIDs\":[1,2]}", "{\"CharacterIDs\":[{\"CharacterID\":\"x\"}]}",
    "{\"hashOfSaveData\":5}", "{\"EpicCharacters\":[null]}", "null", "true", "1", "\"str\"", "[]", "[{}]",
    "{}", "{\"Level\":-5,\"hashOfSaveData\":\"\"}", "{\"a\":[" + "1," * 100000 + "1]}",
]


def campaign_json(a):
    faults = {}
    cases = 0
    for target in ("SavedGame.json", "settings.json"):
        for text in BAD_JSON:
            cases += 1
            data = tempfile.mkdtemp(prefix="ab-json-")
            with open(os.path.join(data, target), "wb") as f:
                # Raw bytes for the byte-level cases; the BOM case needs UTF-8.
                f.write(text.encode("latin-1") if all(ord(c) < 256 for c in text) else text.encode("utf-8"))
            status, out, err = run(a.bin, ["--data-dir", data, "--scene", "MainMenu"], "step 3\ndump save\n")
            if crashed(status, err):
                faults["crash"] = faults.get("crash", 0) + 1
            else:
                # The second start must find a verifying save (not a new game).
                f2 = verify(a.bin, data)
                if f2:
                    faults[f2] = faults.get(f2, 0) + 1
            shutil.rmtree(data, ignore_errors=True)
    print("json: %d bad files (%d cases, as save and as settings); faults: %s" %
          (cases, len(BAD_JSON), faults or "none"))
    return not faults


COMMANDS = ["load SplashScreen", "load MainMenu", "load LevelSelection", "load PlayerSelection", "load GamePlay",
            "load BattleTest", "load Nope", "battle-start", "dump battle", "dump session", "dump save", "dump ui",
            "dump log", "dump scene", "dump time", "dump host", "dump settings", "release", "key escape", "key back",
            "key space", "key nokey", "click StartButton", "click PlayBtn", "click TongYiBtn", "click BackBtn",
            "click Unit0", "click Ranged", "click FreeGemsBtn", "quit", "pick 3", "pick 99", "host onAdComplete {}",
            "host onAdClose {\"type\":\"140\"}", "host bad$ x", "screenshot /tmp/x.png", "\x00\xff", ""]


def random_line(rng):
    r = rng.random()
    if r < 0.45:
        return rng.choice(COMMANDS)
    if r < 0.55:
        return "step %d" % rng.choice([0, 1, 5, 30, 120, 216001, -1])
    if r < 0.62:
        return "wait %s" % rng.choice(["0", "0.5", "2", "1e300", "-1", "nan", "3601"])
    if r < 0.70:
        return "battle-wait %s" % rng.choice(["0", "3", "20", "1e300", "x"])
    if r < 0.80:
        return "%s %s %s" % (rng.choice(["tap", "press"]), rng.uniform(-100, 2000), rng.uniform(-100, 1200))
    if r < 0.86:
        return "touch-world %g %g %g" % (rng.uniform(-30, 30), 0, rng.uniform(-30, 30))
    if r < 0.90:
        return "battle-spawn %s" % rng.choice(["1", "3", "0", "10001", "x"])
    if r < 0.94:
        return "axis %s %s" % (rng.choice(["Horizontal", "Vertical", ""]), rng.choice(["1", "-1", "inf", "0.3"]))
    return "".join(chr(rng.randrange(1, 256)) for _ in range(rng.randrange(1, 40)))


def campaign_fuzz(a):
    rng = random.Random(a.seed)
    scripts = ["\n".join(random_line(rng) for _ in range(rng.randrange(5, 40))) + "\n" for _ in range(a.rounds)]

    def one(i):
        data = tempfile.mkdtemp(prefix="ab-fuzz-")
        status, _, err = run(a.bin, ["--data-dir", data, "--seed", str(i)], scripts[i], timeout=300)
        shutil.rmtree(data, ignore_errors=True)
        if status is None:
            return "hang", i
        if crashed(status, err):
            return "crash", i
        return None, i

    faults = {}
    with ThreadPoolExecutor(a.jobs) as pool:
        for f, i in pool.map(one, range(a.rounds)):
            if f:
                faults[f] = faults.get(f, 0) + 1
                print("  %s in script %d:\n%s" % (f, i, scripts[i][:400]), file=sys.stderr)
    print("fuzz: %d random scripts; faults: %s" % (a.rounds, faults or "none"))
    return not faults


CONTENT_SCRIPT = ("step 5\nload MainMenu\nstep 10\nclick TongYiBtn\nclick UpgradeBtn\nstep 5\nload LevelSelection\n"
                  "step 5\nload PlayerSelection\nstep 5\nload GamePlay\nstep 5\npick 0\nbattle-start\n"
                  "load BattleTest\nbattle-start\nbattle-wait 5\ndump log\n")


def campaign_content(a):
    src = os.path.join(ROOT, "content")
    files = sorted(os.path.relpath(os.path.join(d, f), src) for d, _, fs in os.walk(src) for f in fs
                   if f.endswith(".json"))
    jobs = [(f, kind) for f in files for kind in ("missing", "truncated", "garbage")]

    def one(job):
        rel, kind = job
        work = tempfile.mkdtemp(prefix="ab-content-")
        content = os.path.join(work, "content")
        shutil.copytree(src, content)
        path = os.path.join(content, rel)
        if kind == "missing":
            os.remove(path)
        elif kind == "truncated":
            with open(path, "rb") as f:
                text = f.read()
            with open(path, "wb") as f:
                f.write(text[:len(text) // 2])
        else:
            with open(path, "wb") as f:
                f.write(bytes(random.Random(rel).randrange(256) for _ in range(200)))
        status, out, err = run(a.bin, ["--content", content, "--data-dir", os.path.join(work, "data"),
                                       "--scene", "SplashScreen"], CONTENT_SCRIPT, timeout=300)
        shutil.rmtree(work, ignore_errors=True)
        if status is None:
            return "hang", job
        if crashed(status, err):
            return "crash", job
        name = rel[:-len(".json")]
        if not any(t.startswith("Content: " + name + ".json") for t in log_of(out)):
            return "not named", job
        return None, job

    faults = {}
    with ThreadPoolExecutor(a.jobs) as pool:
        for f, job in pool.map(one, jobs):
            if f:
                faults[f] = faults.get(f, 0) + 1
                print("  %s: %s %s" % (f, job[0], job[1]), file=sys.stderr)
    print("content: %d files x missing/truncated/garbage = %d runs; faults: %s" %
          (len(files), len(jobs), faults or "none"))
    return not faults


def dumps_of(out, kind):
    found = []
    for line in out.splitlines():
        try:
            d = json.loads(line)
        except ValueError:
            continue
        if isinstance(d, dict) and d.get("dump") == kind:
            found.append(d)
    return found


def final_gems(binary, data):
    status, out, err = run(binary, ["--data-dir", data, "--scene", "MainMenu"], "step 3\ndump save\ndump log\n")
    saves = dumps_of(out, "save")
    if crashed(status, err) or not saves:
        return None, log_of(out)
    return saves[-1].get("Gems"), log_of(out)


def campaign_twoproc(a):
    """Two games started at once on one data folder, each winning gems and
    changing a setting: every gem won by a process that owned the folder must
    be in the file afterwards (a lost update otherwise). A process that found
    the folder in use and said so writes nothing by design."""
    rng = random.Random(a.seed)
    delays = [rng.uniform(0.0, 0.1) for _ in range(a.rounds)]

    def one(i):
        data = tempfile.mkdtemp(prefix="ab-two-")
        run(a.bin, ["--data-dir", data, "--scene", "MainMenu"], "step 2\nclick TongYiBtn\nstep 2\n")
        start, _ = final_gems(a.bin, data)
        script = os.path.join(data, "..", os.path.basename(data) + ".script")
        with open(script, "w") as f:
            f.write("step 2\ndump save\n" + saving_script(6, agree=False) + "dump save\ndump log\n")
        args = [a.bin, "--headless", "--data-dir", data, "--scene", "MainMenu", "--ad-host", "complete",
                "--script", script]
        # Output to files: both run at once, and neither may stall on a full pipe.
        outs = [tempfile.TemporaryFile() for _ in range(2)]
        errs = [tempfile.TemporaryFile() for _ in range(2)]
        first = subprocess.Popen(args, stdout=outs[0], stderr=errs[0], env=ENV)
        time.sleep(delays[i])
        second = subprocess.Popen(args, stdout=outs[1], stderr=errs[1], env=ENV)
        results = []
        for p, out, err in zip((first, second), outs, errs):
            p.wait(timeout=120)
            out.seek(0)
            err.seek(0)
            results.append((out.read(), err.read()))
        os.remove(script)
        owners, readonly, fault = [], 0, None
        for p, (out, err) in zip((first, second), results):
            out, err = out.decode(errors="replace"), err.decode(errors="replace")
            if crashed(p.returncode, err):
                fault = "crash"
                continue
            saves = dumps_of(out, "save")
            if any("The data folder is in use" in t for t in log_of(out)):
                readonly += 1
            elif len(saves) >= 2:
                owners.append(saves[-1].get("Gems", 0) - saves[0].get("Gems", 0))  # what it won
        gems, log = final_gems(a.bin, data)
        shutil.rmtree(data, ignore_errors=True)
        if fault:
            return fault, readonly
        if gems is None:
            return "crash on restart", readonly
        if any("modification detected" in t for t in log):
            return "corrupt save", readonly
        if gems < (start or 0) + sum(owners):
            return "lost update", readonly
        return None, readonly

    faults, overlapped = {}, 0
    with ThreadPoolExecutor(a.jobs) as pool:
        for f, readonly in pool.map(one, range(a.rounds)):
            overlapped += readonly > 0
            if f:
                faults[f] = faults.get(f, 0) + 1
    print("twoproc: %d trials of two games on one folder (%d overlapped: one played read-only); faults: %s" %
          (a.rounds, overlapped, faults or "none"))
    return not faults


def snapshot(root):
    out = {}
    for d, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(d, n)
            st = os.lstat(p)
            body = None
            if os.path.isfile(p) and not os.path.islink(p):
                with open(p, "rb") as f:
                    body = f.read()
            out[os.path.relpath(p, root)] = (st.st_mode, st.st_mtime_ns, body)
    return out


SYMLINK_PLACES = [("BattleRecords", True), ("Layouts", True), ("SavedGame.json", False), ("settings.json", False),
                  ("BattleRecords/battle-00000001.json", False), ("Layouts/s1.json", False), (".", True),
                  ("SavedGame.json.bad", False)]
SYMLINK_SCRIPT = ("step 2\nclick TongYiBtn\nstep 2\n" + EARN * 2 + "load BattleTest\nstep 2\nbattle-start\n"
                  "battle-wait 120\nstep 5\nlayout-save s1\nload BattleTest\nstep 2\nbattle-start\n"
                  "battle-wait 120\nstep 5\nlayout-save s1\ndump history\n")


def campaign_symlink(a):
    """Links from every place the game writes to a folder outside holding 55
    records, a layout and a file: a whole session of saves, settings, records
    and layouts must leave the outside folder exactly as it was."""
    jobs = [(place, r) for place in SYMLINK_PLACES for r in range(a.rounds)]

    def one(job):
        (place, is_dir), r = job
        work = tempfile.mkdtemp(prefix="ab-link-")
        outside = os.path.join(work, "outside")
        os.makedirs(outside)
        for n in range(1, 56):
            with open(os.path.join(outside, "battle-%08d.json" % n), "w") as f:
                f.write("their record %d" % n)
        for n in ("s1.json", "file"):
            with open(os.path.join(outside, n), "w") as f:
                f.write("theirs")
        data = os.path.join(work, "data")
        if place == ".":
            os.symlink(outside, data)
        else:
            os.makedirs(os.path.join(data, "BattleRecords"))
            os.makedirs(os.path.join(data, "Layouts"))
            link = os.path.join(data, place)
            if os.path.isdir(link):
                os.rmdir(link)
            os.symlink(outside if is_dir else os.path.join(outside, "file"), link)
        before = snapshot(outside)
        status, _, err = run(a.bin, ["--data-dir", data, "--scene", "MainMenu", "--ad-host", "complete",
                                     "--seed", str(r)], SYMLINK_SCRIPT, timeout=300)
        after = snapshot(outside)
        shutil.rmtree(work, ignore_errors=True)
        touched = sum(1 for k in set(before) | set(after) if before.get(k) != after.get(k))
        return ("crash" if crashed(status, err) else None), touched, job

    faults, touched = {}, 0
    with ThreadPoolExecutor(a.jobs) as pool:
        for f, t, job in pool.map(one, jobs):
            touched += t
            if t:
                print("  %d outside files touched through a link at %s" % (t, job[0][0]), file=sys.stderr)
            if f:
                faults[f] = faults.get(f, 0) + 1
    print("symlink: %d sessions with a link at %d places; files outside the data folder touched: %d; "
          "faults: %s" % (len(jobs), len(SYMLINK_PLACES), touched, faults or "none"))
    return not faults and touched == 0


def positive(text):
    try:
        n = int(text, 10)
    except ValueError:
        n = 0
    if n < 1:
        raise argparse.ArgumentTypeError(f'bad value "{text}" (a whole number from 1 up)')
    return n


def whole(text):
    try:
        return int(text, 10)
    except ValueError:
        raise argparse.ArgumentTypeError(f'bad value "{text}" (a whole number)')


def main():
    p = ManParser("fault_campaign.py", "fault campaigns against the armybattle binary", __doc__,
                  "0  no crash, hang, lost or corrupt file\n1  a campaign found one\n2  a bad command line")
    p.add_argument("campaign", choices=["kills", "json", "fuzz", "content", "twoproc", "symlink"],
                   help="kills, json, fuzz, content, twoproc or symlink")
    p.add_argument("--bin", default=None, metavar="FILE",
                   help="the game binary (default build/default/app/armybattle, asan for fuzz)")
    p.add_argument("--rounds", type=positive, default=None, metavar="N",
                   help="rounds of kills or fuzz (default 1000, fuzz 1500)")
    p.add_argument("--jobs", type=positive, default=4, metavar="N", help="runs at once (default 4)")
    p.add_argument("--seed", type=whole, default=1, metavar="N", help="seed of the campaign (default 1)")
    a = p.parse_args()
    preset = "asan" if a.campaign == "fuzz" else "default"
    a.bin = a.bin or os.path.join(ROOT, "build", preset, "app", "armybattle")
    a.rounds = a.rounds or {"fuzz": 1500, "twoproc": 100, "symlink": 3}.get(a.campaign, 1000)
    ok = {"kills": campaign_kills, "json": campaign_json, "fuzz": campaign_fuzz, "content": campaign_content,
          "twoproc": campaign_twoproc, "symlink": campaign_symlink}[a.campaign](a)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
