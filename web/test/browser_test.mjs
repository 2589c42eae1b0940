#!/usr/bin/env node
// Plays the browser build in Debian's headless Chromium (software WebGL),
// served from a loopback server:
//   demo    the headless demo battle; its console must say "Winner:"
//   script  the demo battle through the script driver; prints the final
//           battle dump (its state hash is compared with the native build's)
//   touch   level 1 by touch: place units, start, win, reload, gems kept;
//           screenshots at phone and desktop sizes
//   fps     BattleTest 100 v 100 drawn in the page: frames per second
//   load    from the address to the main menu, in seconds
//
// usage: node browser_test.mjs [--web DIR] [--out DIR] [--seed N] [--seeds A,B,..]
//                              [--native BIN] [TEST...]
// The demo battle plays once per seed of --seeds; with --native, each one's
// record (its state hash each second) must equal the native build's.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const opts = { web: path.resolve(here, '../../build/web'), out: path.resolve(here, '../../build/web-test'),
  seed: '7', seeds: ['1', '7', '42', '1000', '31337'], tests: [] };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--web') opts.web = path.resolve(process.argv[++i]);
  else if (a === '--out') opts.out = path.resolve(process.argv[++i]);
  else if (a === '--seed') opts.seed = process.argv[++i];
  else if (a === '--seeds') opts.seeds = process.argv[++i].split(',').filter((x) => /^[0-9]+$/.test(x));
  else if (a === '--native') opts.native = path.resolve(process.argv[++i]);
  else if (a === '--help' || a === '-h') {
    console.log(fs.readFileSync(fileURLToPath(import.meta.url), 'utf8').split('\n').slice(1, 12)
      .map((l) => l.replace(/^\/\/ ?/, '')).join('\n'));
    process.exit(0);
  } else opts.tests.push(a);
}
if (opts.tests.length === 0) opts.tests = ['load', 'demo', 'script', 'touch', 'fps'];
fs.mkdirSync(opts.out, { recursive: true });

const chromium = [process.env.CHROMIUM, '/usr/bin/chromium-headless-shell', '/usr/bin/chromium']
  .find((p) => p && fs.existsSync(p));
if (!chromium) {
  console.error('browser test: no chromium found');
  process.exit(2);
}

// ---- a static server for the build folder, on the loopback address only ----
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8', '.json': 'application/json' };
function startServer(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = path.resolve(root, '.' + decodeURIComponent(url.pathname));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- helpers ----------------------------------------------------------------
function fail(msg) {
  throw new Error(msg);
}

// Resolves with the first console line matching `re` (and keeps every line).
function watchConsole(page, lines) {
  page.on('console', (m) => {
    const text = m.text();
    lines.push(text);
    if (process.env.BROWSER_TEST_VERBOSE) console.log('  page: ' + text);
  });
  page.on('pageerror', (e) => lines.push('PAGEERROR ' + e.message));
}
async function waitForLine(lines, re, seconds, from = 0) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    for (let i = from; i < lines.length; ++i) if (re.test(lines[i])) return { line: lines[i], index: i };
    const err = lines.find((l) => l.startsWith('PAGEERROR') || /Aborted\(|RuntimeError/.test(l));
    if (err) fail('page failed: ' + err);
    if (Date.now() > end) fail(`no console line matching ${re} within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function newPage(browser, width, height, dpr, mobile) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: dpr, isMobile: mobile, hasTouch: mobile,
    isLandscape: width > height });
  return page;
}

// ---- the tests ----------------------------------------------------------------
const results = {};

async function testDemo(browser, base) {
  results.demo = [];
  for (const seed of opts.seeds) {
    const page = await newPage(browser, 1280, 720, 1, false);
    const lines = [];
    watchConsole(page, lines);
    const t0 = Date.now();
    await page.goto(`${base}/armybattle.html?headless=1&seed=${seed}`);
    await waitForLine(lines, /^armybattle page: main returned 0$/, 600);
    // The summary after the run: armies left, the fallen, and "Winner: ..." or,
    // when neither side could hurt the other, "Battle drawn: ...".
    const from = lines.findLastIndex((l) => /^BattleTest: team A /.test(l));
    const end = lines.findIndex((l, i) => i > from && /^(Winner: |Battle drawn)/.test(l));
    if (from < 0 || end < 0) fail(`demo: seed ${seed}: no battle summary in the console`);
    const winner = { line: lines[end], index: end };
    if (seed === opts.seed && !winner.line.startsWith('Winner: '))
      fail(`demo: seed ${seed} was expected to end with "Winner:", not "${winner.line}"`);
    const seconds = (Date.now() - t0) / 1000;
    console.log(`demo: seed ${seed}: ${winner.line} (${seconds.toFixed(1)} s)`);
    const summary = lines.slice(from, end + 1);
    const record = JSON.parse(await page.evaluate(() => {
      const dir = '/data/BattleRecords';
      let names = [];
      try {
        names = Module.FS.readdir(dir).filter((n) => n.endsWith('.json')).sort();
      } catch (e) {
        return 'null';
      }
      return names.length ? new TextDecoder().decode(Module.FS.readFile(dir + '/' + names.pop())) : 'null';
    }));
    // A drawn battle keeps no record; a won one must.
    if (winner.line.startsWith('Winner: ') && (!record || String(record.seed) !== seed))
      fail(`demo: no battle record of seed ${seed}`);
    if (record && String(record.seed) === seed)
      fs.writeFileSync(path.join(opts.out, `browser-record-${seed}.json`), JSON.stringify(record) + '\n');
    await page.close();
    results.demo.push({ seed, winner: winner.line, seconds });
    if (opts.native) compareWithNative(winner.line.startsWith('Winner: ') ? record : null, summary, seed);
  }
}

// Runs the same seeded demo battle natively and compares the state hashes
// second by second; names the first second and unit that differ.
function compareWithNative(browserRecord, browserSummary, seed) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'armybattle-native-'));
  try {
    const out = execFileSync(opts.native, ['--headless', '--seed', seed, '--data-dir', dataDir],
      { encoding: 'utf8', env: { ...process.env, SDL_AUDIODRIVER: 'dummy' } }).split('\n');
    const from = out.findIndex((l) => /^BattleTest: team A /.test(l));
    const to = out.findIndex((l) => /^(Winner: |Battle drawn)/.test(l));
    const nativeSummary = out.slice(from, to + 1);
    if (JSON.stringify(nativeSummary) !== JSON.stringify(browserSummary))
      fail(`determinism: seed ${seed}: the browser's summary\n  ${browserSummary.join('\n  ')}\n` +
        `differs from the native one\n  ${nativeSummary.join('\n  ')}`);
    if (!browserRecord) {
      console.log(`determinism: seed ${seed}: the same drawn battle in the browser and natively (no record)`);
      return;
    }
    const dir = path.join(dataDir, 'BattleRecords');
    const name = fs.readdirSync(dir).filter((n) => n.endsWith('.json')).sort().pop();
    const nativeRecord = JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
    fs.writeFileSync(path.join(opts.out, `native-record-${seed}.json`), JSON.stringify(nativeRecord) + '\n');
    const a = browserRecord.hashes, b = nativeRecord.hashes;
    for (let i = 0; i < Math.min(a.length, b.length); ++i) {
      if (a[i].hash !== b[i].hash) {
        const ua = a[i].units, ub = b[i].units;
        let unit = -1;
        if (Array.isArray(ua) && Array.isArray(ub))
          unit = ua.findIndex((u, k) => JSON.stringify(u) !== JSON.stringify(ub[k]));
        fail(`determinism: seed ${seed}: the browser and native battles part at second ${a[i].second}` +
          (unit >= 0 ? ` (first differing unit entry ${unit})` : ''));
      }
    }
    if (a.length !== b.length || browserRecord.finalHash !== nativeRecord.finalHash)
      fail(`determinism: seed ${seed}: browser ${browserRecord.finalHash} (${a.length} s) vs native ` +
        `${nativeRecord.finalHash} (${b.length} s)`);
    console.log(`determinism: seed ${seed}: same state hash each second in the browser and natively ` +
      `(${a.length} samples, final ${nativeRecord.finalHash})`);
    (results.determinism = results.determinism || []).push({ seed, seconds: a.length, finalHash: nativeRecord.finalHash });
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

async function testScript(browser, base) {
  const page = await newPage(browser, 1280, 720, 1, false);
  const lines = [];
  watchConsole(page, lines);
  await page.goto(`${base}/armybattle.html?headless=1&script=demo&seed=${opts.seed}`);
  await waitForLine(lines, /^armybattle page: main returned 0$/, 600);
  const dump = lines.map((l) => { try { return JSON.parse(l); } catch { return null; } })
    .filter((j) => j && j.dump === 'battle').pop();
  if (dump && !(dump.TeamACount === 0 || dump.TeamBCount === 0)) fail('script: the demo battle did not end');
  if (!dump) fail('script: no battle dump in the console:\n' + lines.slice(-20).join('\n'));
  fs.writeFileSync(path.join(opts.out, 'script-dump.json'), JSON.stringify(dump) + '\n');
  console.log('script: ' + JSON.stringify(dump).slice(0, 300));
  results.script = dump;
  await page.close();
}

// The save file as the page holds it (read back from IndexedDB at load).
async function readSave(page) {
  return page.evaluate(() => {
    try {
      return new TextDecoder().decode(Module.FS.readFile('/data/SavedGame.json'));
    } catch (e) {
      return null;
    }
  });
}
function gemsOf(saveText) {
  if (!saveText) return null;
  const m = /"Gems"\s*:\s*(-?[0-9]+)/.exec(saveText);
  return m ? Number(m[1]) : null;
}
async function touchTap(client, x, y) {
  await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
  await new Promise((r) => setTimeout(r, 120));  // a few frames with the finger down
  await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await new Promise((r) => setTimeout(r, 250));
}
async function waitFor(what, seconds, probe) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) fail(`${what}: not within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

// Level 1 on a touch screen: four archers placed by touch, the battle started
// by touch and won; the won gems are in the save and still there after a reload.
async function testTouch(browser, base) {
  const page = await newPage(browser, 1280, 720, 1, true);
  const lines = [];
  watchConsole(page, lines);
  const client = await page.createCDPSession();
  await page.goto(`${base}/armybattle.html?scene=GamePlay&seed=${opts.seed}`);
  await waitForLine(lines, /^armybattle page: saved data stored$/, 120);
  await new Promise((r) => setTimeout(r, 1500));
  const before = gemsOf(await readSave(page));
  if (before === null) fail('touch: no gems in the new save');
  await touchTap(client, 120, 130);  // the archer card
  for (const [x, y] of [[560, 300], [600, 360], [580, 420], [540, 480]]) await touchTap(client, x, y);
  await page.screenshot({ path: path.join(opts.out, 'level1-placed-1280x720.png') });
  const started = lines.length;
  await touchTap(client, 1200, 673);  // 开战
  const won = await waitFor('touch: the level-1 win in the save', 300, async () => {
    const g = gemsOf(await readSave(page));
    return g !== null && g > before ? g : null;
  });
  await waitForLine(lines, /^armybattle page: saved data stored$/, 60, started);
  await new Promise((r) => setTimeout(r, 1000));
  await page.screenshot({ path: path.join(opts.out, 'level1-result-1280x720.png') });
  console.log(`touch: level 1 won by touch, gems ${before} -> ${won}`);

  // A reload reads the data folder back from IndexedDB.
  lines.length = 0;
  await page.reload();
  await waitForLine(lines, /^Window /, 120);
  const after = gemsOf(await readSave(page));
  if (after !== won) fail(`touch: after a reload the save holds ${after} gems, not ${won}`);
  console.log(`touch: after a reload the save still holds ${after} gems`);
  await new Promise((r) => setTimeout(r, 3000));
  await page.screenshot({ path: path.join(opts.out, 'menu-1280x720.png') });
  results.touch = { gemsBefore: before, gemsWon: won, gemsAfterReload: after };
  await page.close();

  // The phone's landscape screen: the battle scene and the main menu laid out at 915x412 CSS px, DPR 2.6.
  for (const [scene, name] of [['GamePlay', 'level1'], ['MainMenu', 'menu']]) {
    const phone = await newPage(browser, 915, 412, 2.6, true);
    const phoneLines = [];
    watchConsole(phone, phoneLines);
    await phone.goto(`${base}/armybattle.html?scene=${scene}`);
    const w = await waitForLine(phoneLines, /^Window /, 120);
    if (!/^Window 2379x1071 /.test(w.line)) fail('phone: the canvas is not at the page size and pixel ratio: ' + w.line);
    await new Promise((r) => setTimeout(r, 3000));
    await phone.screenshot({ path: path.join(opts.out, `${name}-915x412-dpr2.6.png`) });
    await phone.close();
  }
  // Portrait: the page asks to turn the phone.
  const portrait = await newPage(browser, 412, 915, 2.6, true);
  await portrait.goto(`${base}/armybattle.html`);
  const shown = await portrait.evaluate(() => getComputedStyle(document.getElementById('rotate')).display);
  if (shown === 'none') fail('phone: no "turn your phone" notice in portrait');
  await portrait.screenshot({ path: path.join(opts.out, 'portrait-412x915.png') });
  await portrait.close();
}

// BattleTest 100 v 100 drawn in the page (software WebGL), both armies on the
// field before the start: the frames the browser ran over 15 s; with
// --native, the native window's frames per second for the same scene in this
// run (its script steps as fast as it draws, the page at most at the display's 60).
async function testFps(browser, base) {
  const page = await newPage(browser, 1280, 720, 1, false);
  const lines = [];
  watchConsole(page, lines);
  const t0 = Date.now();
  await page.goto(`${base}/armybattle.html?scene=BattleTest&units=100&seed=${opts.seed}`);
  await waitForLine(lines, /^Window /, 120);
  const menuSeconds = (Date.now() - t0) / 1000;
  await new Promise((r) => setTimeout(r, 2000));
  const frames = await page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const end = performance.now() + 15000;
    const tick = () => {
      ++n;
      if (performance.now() < end) requestAnimationFrame(tick);
      else resolve(n);
    };
    requestAnimationFrame(tick);
  }));
  await page.screenshot({ path: path.join(opts.out, 'battletest-100v100-1280x720.png') });
  await page.close();
  const browserFps = frames / 15;
  results.fps = { browser: browserFps, loadToWindowSeconds: menuSeconds };
  let line = `fps: BattleTest 100 v 100 (before the start) in headless Chromium (software WebGL): ${browserFps.toFixed(1)} fps`;
  if (opts.native) {
    const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'armybattle-native-'));
    const script = path.join(dataDir, 'fps.txt');
    fs.writeFileSync(script, 'load BattleTest\nbattle-spawn 100\nstep 60\n');
    const warm = Date.now();
    execFileSync(opts.native, ['--script', script, '--data-dir', dataDir, '--seed', opts.seed],
      { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, stdio: 'ignore' });
    const base60 = Date.now() - warm;
    fs.writeFileSync(script, 'load BattleTest\nbattle-spawn 100\nstep 960\n');
    const t1 = Date.now();
    execFileSync(opts.native, ['--script', script, '--data-dir', dataDir, '--seed', opts.seed],
      { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, stdio: 'ignore' });
    const nativeFps = 900 / Math.max(0.001, (Date.now() - t1 - base60) / 1000);
    fs.rmSync(dataDir, { recursive: true, force: true });
    results.fps.native = nativeFps;
    line += `; the native window: ${nativeFps.toFixed(1)} fps`;
  }
  console.log(line);
}

// From the address to the main menu on a first visit (the consent panel is up there).
async function testLoad(browser, base) {
  const page = await newPage(browser, 1280, 720, 1, false);
  const lines = [];
  watchConsole(page, lines);
  const t0 = Date.now();
  await page.goto(`${base}/armybattle.html`);
  await waitFor('load: the main menu', 120, () => page.evaluate(() =>
    window.Module && Module.calledRun && Module.ccall('armybattle_active_scene', 'string', [], []) === 'MainMenu'));
  const seconds = (Date.now() - t0) / 1000;
  await page.screenshot({ path: path.join(opts.out, 'menu-first-visit-1280x720.png') });
  await page.close();
  results.load = { toMainMenuSeconds: seconds };
  console.log(`load: the main menu ${seconds.toFixed(2)} s after the address was opened`);
}

const tests = { load: testLoad, demo: testDemo, script: testScript, touch: testTouch, fps: testFps };

const server = await startServer(opts.web);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: 'shell',
  protocolTimeout: 900000,
  args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
    '--disable-dev-shm-usage'],
});
let status = 0;
try {
  for (const name of opts.tests) {
    if (!tests[name]) fail('unknown test ' + name);
    await tests[name](browser, base);
  }
  fs.writeFileSync(path.join(opts.out, 'results.json'), JSON.stringify(results, null, 2) + '\n');
  console.log('browser test: passed (' + opts.tests.join(', ') + ')');
} catch (e) {
  console.error('browser test: FAILED: ' + e.message);
  status = 1;
} finally {
  await browser.close();
  server.close();
}
process.exit(status);
