#!/usr/bin/env python3
"""Every battle a player or a script can set up replays the same.

Plays battles with the game binary, set up every way the game offers (a level
placed by touch, a sandbox with both teams, battle-spawn after some frames, the
test field by option, a retry from the history, a layout loaded from a slot),
each with a random schedule of speed changes, pauses, pause-menu opens, follow
clicks, camera flight and uneven frame times. Then replays every record the
battle wrote and checks that it reports "ok" with the same final `dump battle`
the script saw. Prints how many battles and set-ups ran; exit 1 on any failure.

    tools/replay_property.py --bin build/default/app/armybattle [--seeds N] [--jobs N]
    tools/replay_property.py --bin ... --window   # the same through a real window (needs a display)
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

SETUPS = ["level", "sandbox", "spawn", "option", "retry", "slot"]


def level_touches(rng, n, team_a=True):
    # The level's placement grid for team A (x 12..18, z -9..6); sandbox team B
    # stands on the other side.
    out = []
    for _ in range(n):
        x = rng.uniform(12.0, 18.0) * (1 if team_a else -1)
        z = rng.uniform(-8.75, 5.25)
        out.append("touch-world %.2f 0.05 %.2f" % (x, z))
        if rng.random() < 0.4:
            out.append("step %d" % rng.randint(1, 12))
    return out


def schedule(rng, with_controls, window):
    """The player's part of a running battle: time controls and views."""
    lines = []
    for _ in range(rng.randint(3, 9)):
        kind = rng.choice(["frames", "frames", "speed", "pause", "menu", "follow", "fly", "overview"])
        if kind == "frames" or (not with_controls and kind in ("speed", "pause", "menu", "overview")):
            if window:
                lines.append("step %d" % rng.randint(5, 90))
            else:
                lines.append("step-jitter %d %d %d %d" % (rng.randint(5, 120), rng.randint(2, 10),
                                                          rng.randint(12, 60), rng.randint(0, 10**6)))
        elif kind == "speed":
            lines.append("speed %s" % rng.choice(["0.25", "1", "2", "4"]))
            lines.append("step %d" % rng.randint(5, 60))
        elif kind == "pause":
            lines += ["speed pause", "wait %.2f" % rng.uniform(0.1, 1.0), "speed resume"]
        elif kind == "menu":
            lines += ["key escape", "step %d" % rng.randint(2, 30), "key escape"]
        elif kind == "follow":
            lines.append("tap %d %d" % (rng.randint(100, 1180), rng.randint(100, 620)))
            lines.append("step %d" % rng.randint(1, 30))
        elif kind == "fly":
            lines.append("key %s %d" % (rng.choice("wasdqe"), rng.randint(5, 40)))
        elif kind == "overview":
            lines.append("key o")
    return lines


def level_placement(rng):
    return ["load GamePlay", "step 2", "click Ranged", "click Unit0"] + level_touches(rng, rng.randint(1, 6))


def make_script(setup, rng, window):
    """Returns (script lines, extra launch options)."""
    opts = []
    controls = setup in ("level", "sandbox", "retry", "slot")
    if setup == "level":
        lines = level_placement(rng)
    elif setup == "sandbox":
        lines = ["load MainMenu", "step 3", "click TongYiBtn", "step 2", "click SandboxBtn", "wait 3",
                 "click Ranged", "click Unit0"]
        lines += level_touches(rng, rng.randint(1, 4)) + level_touches(rng, rng.randint(1, 4), team_a=False)
    elif setup == "spawn":
        lines = ["battle-spawn %d" % rng.choice([1, 3, 10, 40, 120, 200, 300]), "step %d" % rng.randint(0, 300)]
    elif setup == "option":
        opts = ["--scene", "BattleTest", "--units", str(rng.choice([2, 8, 30, 100, 300]))]
        lines = ["step %d" % rng.randint(2, 200)]
    elif setup == "retry":
        # A first battle writes a record; the history's Retry places its army again.
        lines = level_placement(rng) + ["battle-start", "battle-wait 600", "load BattleHistory", "step 2",
                                        "click Retry", "step %d" % rng.randint(3, 40)]
    elif setup == "slot":
        lines = level_placement(rng) + ["layout-save slot1", "load GamePlay", "step 2", "layout-load slot1",
                                        "step %d" % rng.randint(1, 20)]
    if rng.random() < 0.3 and not window:
        lines.append("step-jitter %d 3 40 %d" % (rng.randint(1, 60), rng.randint(0, 10**6)))
    # The start as a script gives it, as a tap, or as a mouse press and a later
    # release on 开战 (a window's click: the battle starts inside a frame).
    start = rng.choice(["command", "tap", "press"]) if controls and not window else "command"
    if start == "tap":
        lines.append("click StartButton")
    elif start == "press":
        lines += ["press 1200 47", "step %d" % rng.randint(1, 3), "release"]
    else:
        lines.append("battle-start")
    lines += schedule(rng, controls, window)
    lines += ["battle-wait 900", "dump battle"]
    return lines, opts


def without_views(lines):
    """The same script with every view action after the start (follow clicks,
    camera flight, the overview) swapped for the frames it took."""
    out, started = [], False
    for line in lines:
        words = line.split()
        started = started or words[0] == "battle-start"
        if started and words[0] == "tap":
            out.append("step 1")
        elif started and words[0] == "key" and words[1] in list("wasdqeo"):
            out.append("step %s" % (words[2] if len(words) > 2 else "1"))
        else:
            out.append(line)
    return out


def run(cmd, env, timeout):
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        return -1, out, "timed out after %g s" % timeout
    return p.returncode, p.stdout, p.stderr


def last_json(text, key):
    for line in reversed(text.splitlines()):
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            doc = json.loads(line)
        except ValueError:
            continue
        if key in doc:
            return doc
    return None


def play(args, setup, seed):
    rng = random.Random("%s-%d" % (setup, seed))
    lines, opts = make_script(setup, rng, args.window)
    work = tempfile.mkdtemp(prefix="replay-property-")
    try:
        data = os.path.join(work, "data")
        script = os.path.join(work, "script.txt")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(os.environ)
        cmd = [args.bin, "--seed", str(seed), "--data-dir", data, "--script", script] + opts
        if args.window:
            size = rng.choice(["1280x720", "1920x1080", "800x600"])
            cmd += ["--window", size]
        else:
            cmd.insert(1, "--headless")
            # The press on 开战 is at its place in the default 1280x720 screen.
            if rng.random() < 0.5 and not any(l.startswith("press ") for l in lines):
                cmd += ["--window", rng.choice(["1280x720", "1920x1080", "800x600"])]
        status, out, err = run(cmd, env, args.timeout)
        dump = last_json(out, "dump")
        where = "%s seed %d" % (setup, seed)
        if dump is None or dump.get("dump") != "battle":
            return where, 0, ["no final dump battle (exit %d): %s" % (status, (out + err)[-400:])]
        dump.pop("dump", None)
        folder = os.path.join(data, "BattleRecords")
        records = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        records = [r for r in records if r.endswith(".json")]
        if not records:
            # Touches that met no free grid cell (a small window puts some off
            # the field) leave nothing to fight with: not a battle.
            if not dump.get("BattleStarted") and not dump.get("units"):
                return where, -1, []
            return where, 0, ["the battle wrote no record: " + json.dumps(dump)[:200]]
        problems = []
        for i, name in enumerate(records):
            path = os.path.join(folder, name)
            rcmd = [args.bin, "--replay", path] + ([] if args.window else ["--headless"])
            rstatus, rout, rerr = run(rcmd, env, args.timeout)
            report = last_json(rout, "replay")
            if rstatus != 0 or not report or report.get("replay") != "ok":
                problems.append("%s: exit %d %s" % (name, rstatus, json.dumps(report)[:300] if report else rerr[-300:]))
                keep = os.path.join(args.keep, "%s-%d-%s" % (setup, seed, name)) if args.keep else None
                if keep:
                    os.makedirs(args.keep, exist_ok=True)
                    shutil.copy(path, keep)
                    shutil.copy(script, keep + ".script.txt")
                continue
            # The last record is the battle the script's final dump saw.
            if i == len(records) - 1 and report.get("battle") != dump:
                problems.append("%s: replayed ok but its final state differs from the live battle's" % name)
        # The views change nothing: the same battle without them ends alike.
        if not args.window:
            twin = os.path.join(work, "twin.txt")
            with open(twin, "w") as f:
                f.write("\n".join(without_views(lines)) + "\n")
            tcmd = [a if a != script else twin for a in cmd]
            tcmd[tcmd.index(data)] = os.path.join(work, "twin-data")
            tstatus, tout, terr = run(tcmd, env, args.timeout)
            tdump = last_json(tout, "dump")
            if tdump is not None:
                tdump.pop("dump", None)
            if tdump != dump:
                problems.append("the same battle without camera, follow and overview ends otherwise")
        return where, len(records), problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True, help="the armybattle binary")
    ap.add_argument("--seeds", type=int, default=6, help="seeds per set-up (default 6)")
    ap.add_argument("--first-seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1), help="battles at once (default 6)")
    ap.add_argument("--setups", default=",".join(SETUPS), help="comma-separated subset of " + ",".join(SETUPS))
    ap.add_argument("--window", action="store_true", help="play and replay in real windows (needs a display)")
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--keep", help="copy every record that fails, with its script, into this folder")
    args = ap.parse_args()
    setups = [s for s in args.setups.split(",") if s]
    for s in setups:
        if s not in SETUPS:
            ap.error("unknown set-up " + s)
    tasks = [(s, seed) for s in setups for seed in range(args.first_seed, args.first_seed + args.seeds)]
    failures, battles, records, unstarted = [], 0, 0, 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for where, n, problems in pool.map(lambda t: play(args, *t), tasks):
            if n < 0:
                unstarted += 1
                continue
            battles += 1
            records += n
            for p in problems:
                failures.append("%s: %s" % (where, p))
                print("FAIL %s: %s" % (where, p), flush=True)
    print("replay property: %d battles in %d set-ups (%s), %d records replayed, %d failures"
          " (%d scripts placed no army)" % (battles, len(setups), ", ".join(setups), records, len(failures),
                                            unstarted))
    if unstarted * 4 > len(tasks):
        print("replay property: too many scripts placed no army; the set-ups no longer work")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
