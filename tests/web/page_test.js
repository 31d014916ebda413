// Plays examples/demo.gs and examples/menu.gs in the page, in headless
// Chromium, and compares what the page showed and played with the headless
// back-end's run of the same script: every picture the page put on its
// canvas (read back from the canvas) equals the headless snapshot of the
// same present, the last picture equals the one the headless back-end
// recorded when the window closed, the bytes the page's audio callback took
// equal the headless capture and the decoded track, and in the menu the
// same mouse click, keys and message-box answer choose the same branches.
//
//   node page_test.js PAGE_DIR SOURCE_DIR GLINTSCR ORX
//
// The page must have been built (make web). Ends with "N passed, N failed".
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const puppeteer = require('puppeteer-core');

const [pageDir, sourceDir, glintscr, orx] = process.argv.slice(2).map((a) => path.resolve(a));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'glint-web-'));
let passed = 0;
let failed = 0;

function check(name, ok, detail) {
  if (ok) {
    passed++;
    console.log('[       OK ] ' + name);
  } else {
    failed++;
    console.log('[  FAILED  ] ' + name + (detail ? ': ' + detail : ''));
  }
}

// ---- reference runs on the headless back-end ----

function readPpm(file) {
  const b = fs.readFileSync(file);
  const fields = [];
  let pos = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(b[pos]))) pos++;
    const start = pos;
    while (!/\s/.test(String.fromCharCode(b[pos]))) pos++;
    fields.push(b.toString('latin1', start, pos));
  }
  return { width: +fields[1], height: +fields[2], rgb: b.subarray(pos + 1) };
}

// FNV-1a of RGB bytes, as the page's test hook computes it.
function hashRgb(rgb) {
  let h = 0x811c9dc5;
  for (let i = 0; i < rgb.length; i++) {
    h ^= rgb[i];
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(16);
}

function wavData(file) {
  const b = fs.readFileSync(file);
  let pos = 12;
  while (pos + 8 <= b.length) {
    const id = b.toString('latin1', pos, pos + 4);
    const size = b.readUInt32LE(pos + 4);
    if (id === 'data') return b.subarray(pos + 8, pos + 8 + size);
    pos += 8 + size + (size & 1);
  }
  return Buffer.alloc(0);
}

// Runs the script under the headless back-end in a folder of its own (with
// examples/ beside it and a build/ for the trace), one snapshot per present.
function headlessRun(name, input) {
  const dir = path.join(work, 'headless-' + name);
  fs.mkdirSync(path.join(dir, 'snapshots'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'build'));
  fs.symlinkSync(path.join(sourceDir, 'examples'), path.join(dir, 'examples'));
  const env = Object.assign({}, process.env, {
    GLINT_PLATFORM: 'headless', ORX_STATUS: 'headless', GLINT_NO_ABOUT: '1',
    GLINT_SNAPSHOT_DIR: path.join(dir, 'snapshots'), GLINT_SNAPSHOT_EVERY: '1',
    GLINT_AUDIO_CAPTURE: path.join(dir, 'sound.wav'), GLINT_INPUT: '=' + (input || []).join(';'),
  });
  const run = spawnSync(glintscr, ['--no-about', 'examples/' + name + '.gs'], { cwd: dir, env: env, timeout: 120000 });
  const snaps = fs.readdirSync(path.join(dir, 'snapshots')).filter((f) => f.endsWith('.ppm')).sort();
  const pictures = snaps.map((f) => readPpm(path.join(dir, 'snapshots', f)));
  const wav = path.join(dir, 'sound.wav');
  const trace = path.join(dir, 'build', name + '-trace.txt');
  return {
    status: run.status, pictures: pictures,
    sound: fs.existsSync(wav) ? wavData(wav) : Buffer.alloc(0),
    trace: fs.existsSync(trace) ? fs.readFileSync(trace, 'latin1') : '',
  };
}

function decodedTrack(animation) {
  const dir = path.join(work, 'decoded-' + path.basename(animation));
  const run = spawnSync(orx, ['decode', path.join(sourceDir, animation), dir],
                        { env: Object.assign({}, process.env, { ORX_STATUS: 'log' }), timeout: 60000 });
  const track = path.join(dir, 'track0.wav');
  return run.status === 0 && fs.existsSync(track) ? wavData(track) : null;
}

// ---- the page ----

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                 '.wasm': 'application/wasm', '.data': 'application/octet-stream' };

function serve(root) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    const file = path.join(root, name || 'index.html');
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function openPage(browser, base, script) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(base + '/index.html?test=1&about=0&pack=examples&dir=/&script=examples/' + script,
                  { waitUntil: 'load' });
  await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
  // The menu writes its trace into build/, as in the source tree.
  await page.evaluate(() => Module.FS.mkdir('/build'));
  await page.click('#start');  // the user gesture that lets sound play
  return { page: page, errors: errors };
}

// Waits until the page has put no picture for `quietMs` (the script waits
// for input) and at least `atLeast` pictures in all.
async function settle(page, atLeast, quietMs) {
  let last = -1;
  let since = Date.now();
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    const count = await page.evaluate(() => Module.glintTest.frames.length);
    if (count !== last) {
      last = count;
      since = Date.now();
    } else if (count >= atLeast && Date.now() - since >= quietMs) {
      return count;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the page never settled');
}

async function finish(page) {
  await page.waitForFunction(() => Module.glintTest.exitCode !== null, { timeout: 60000 });
  return page.evaluate(() => {
    const t = Module.glintTest;
    let trace = '';
    try { trace = new TextDecoder('latin1').decode(Module.FS.readFile('/build/menu-trace.txt')); } catch (e) { /* none */ }
    return {
      exitCode: t.exitCode, frames: t.frames, boxes: t.boxes, trace: trace,
      last: t.snapshots.length ? t.snapshots[t.snapshots.length - 1] : null,
      sound: t.streams.map((s) => Array.from(Module.GlintWeb.captured(s))),
      output: t.streams.map((s) => s.output),
      perf: Module.GlintWeb.state.perf,
    };
  });
}

function rgbOf(rgba) {
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4) {
    rgb[o++] = rgba[i];
    rgb[o++] = rgba[i + 1];
    rgb[o++] = rgba[i + 2];
  }
  return rgb;
}

// The pictures: one per present, then the one taken when the window closed.
function comparePictures(name, web, ref) {
  const presents = ref.pictures.slice(0, -1).map((p) => hashRgb(p.rgb));
  let firstDifference = -1;
  for (let i = 0; i < Math.max(presents.length, web.frames.length); i++) {
    if (presents[i] !== web.frames[i]) { firstDifference = i; break; }
  }
  check(name + ': every picture the page showed equals the headless one',
        presents.length > 0 && firstDifference < 0,
        'page ' + web.frames.length + ' pictures, headless ' + presents.length +
        ', first difference at picture ' + (firstDifference + 1));
  const closing = ref.pictures[ref.pictures.length - 1];
  const canvas = web.last ? rgbOf(web.last.rgba) : Buffer.alloc(0);
  check(name + ': the canvas when the window closed equals the headless snapshot',
        closing && web.last && web.last.width === closing.width && web.last.height === closing.height &&
        canvas.equals(Buffer.from(closing.rgb)),
        web.last ? 'sizes ' + web.last.width + 'x' + web.last.height : 'no snapshot');
}

// How many bytes of silence the page's sound has beyond the track, when it
// is the track with only silence put in between (what the player writes
// when the output ran dry: a real device can be starved, a virtual one
// cannot); -1 when anything else differs.
function silenceInserted(played, track, silence) {
  let j = 0;
  let extra = 0;
  for (let i = 0; i < played.length; i++) {
    if (j < track.length && played[i] === track[j]) j++;
    else if (played[i] === silence) extra++;
    else return -1;
  }
  return j === track.length ? extra : -1;
}

// Runs of one value as one.
function fold(values) {
  return values.filter((v, i) => i === 0 || v !== values[i - 1]);
}

function perfLine(name, web, seconds) {
  const p = web.perf;
  console.log('[   INFO   ] ' + name + ': ' + p.presents + ' pictures, ' + p.shown + ' painted, ' +
              p.dropped + ' replaced before a paint, ' + (p.shown / seconds).toFixed(1) +
              ' painted per second over ' + seconds.toFixed(1) + ' s; each second: ' +
              p.rates.join(' '));
}

async function testDemo(browser, base) {
  const ref = headlessRun('demo');
  check('demo: headless reference run', ref.status === 0 && ref.pictures.length > 2,
        'status ' + ref.status);
  const started = Date.now();
  const { page, errors } = await openPage(browser, base, 'demo.gs');
  const web = await finish(page);
  perfLine('demo', web, (Date.now() - started) / 1000);
  check('demo: the page ran the script to its end', web.exitCode === 0 && errors.length === 0,
        'exit ' + web.exitCode + ' ' + errors.join('; '));
  comparePictures('demo', web, ref);
  const track = decodedTrack('examples/demo_chime.gnt');
  check('demo: the headless capture equals the decoded track',
        track && track.length > 0 && ref.sound.equals(track),
        'headless ' + ref.sound.length + ' bytes, track ' + (track ? track.length : 'none'));
  const played = Buffer.from(web.sound[0] || []);
  const inserted = track ? silenceInserted(played, track, 0x80) : -1;
  if (inserted > 0)
    console.log('[   INFO   ] demo: the sound output ran dry and the player put ' + inserted +
                ' bytes of silence before the rest (a busy machine delayed the page)');
  check('demo: the page played every byte of the decoded track in order',
        web.sound.length === 1 && inserted >= 0,
        'streams ' + web.sound.length + ', page ' + played.length + ' bytes, track ' +
        (track ? track.length : 'none'));
  // What the node put into the graph: each 8-bit sample as a float, held
  // for as many output samples as the rates ask. Folding repeats leaves the
  // track's samples (themselves folded).
  const output = fold(web.output[0] || []);
  const expected = track ? fold(Array.from(track, (v) => Math.fround((v - 128) / 128))) : [];
  check('demo: the samples the page gave Web Audio are the track\'s',
        expected.length > 1000 && silenceInserted(output, expected, 0) >= 0,
        'output ' + output.length + ' folded samples, track ' + expected.length);
  await page.close();
}

async function testMenu(browser, base) {
  // The same input as the page gets below: a click on "once", the key 2,
  // the key q and Yes in the box; each after the ball has stopped.
  const ref = headlessRun('menu', ['@500 click 100 70', '@5000 key 2', '@12000 key q', 'answer yes']);
  check('menu: headless reference run', ref.status === 0 && ref.pictures.length > 2,
        'status ' + ref.status);
  const started = Date.now();
  const { page, errors } = await openPage(browser, base, 'menu.gs');
  let count = await settle(page, 1, 700);
  const box = await page.$eval('canvas.glint-window', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, scale: r.width / c.width };
  });
  // The ball has 48 frames; a pause of the page in the middle of a play
  // must not pass for the menu waiting again.
  const ballFrames = 48;
  await page.mouse.click(box.x + (100 + 0.5) * box.scale, box.y + (70 + 0.5) * box.scale);
  count = await settle(page, count + ballFrames, 700);
  await page.keyboard.press('2');
  count = await settle(page, count + 2 * ballFrames, 700);
  await page.keyboard.press('q');
  await page.waitForSelector('dialog.glint-box[open]', { timeout: 10000 });
  await page.keyboard.press('Enter');  // the box's default button, Yes
  const web = await finish(page);
  perfLine('menu', web, (Date.now() - started) / 1000);
  check('menu: the page ran the script to its end', web.exitCode === 0 && errors.length === 0,
        'exit ' + web.exitCode + ' ' + errors.join('; '));
  comparePictures('menu', web, ref);
  check('menu: the click, the keys and the answer chose the same branches',
        web.trace.length > 0 && web.trace === ref.trace && web.boxes.length === 1,
        'page trace ' + JSON.stringify(web.trace) + ', headless ' + JSON.stringify(ref.trace));
  await page.close();
}

// A script of tests/web/services (packed as "services" by run.sh) that
// starts a program, prints and writes a file and reads it back.
async function testServices(browser, base) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base + '/index.html?test=1&about=0&pack=services&script=services.gs',
                  { waitUntil: 'load' });
  await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
  await page.evaluate(() => Module.FS.mkdir('/build'));
  await page.click('#start');
  await page.waitForFunction(() => Module.glintTest.exitCode !== null, { timeout: 60000 });
  const r = await page.evaluate(() => ({
    exitCode: Module.glintTest.exitCode, log: Module.glintTest.log.join('\n'),
    trace: new TextDecoder('latin1').decode(Module.FS.readFile('/build/services-trace.txt')),
  }));
  check('services: the script ran to its end', r.exitCode === 0 && errors.length === 0,
        'exit ' + r.exitCode + ' ' + errors.join('; '));
  check('services: EXECUTE is refused with access denied (5), saying why',
        r.trace.includes('EXECUTE gave 5') && r.log.includes('a page cannot start programs'),
        JSON.stringify(r.log));
  check('services: PRINTBEGIN opens no job, saying why', r.log.includes('a page cannot print'),
        JSON.stringify(r.log));
  check('services: a file written by the script reads back, and again after a rename',
        r.trace.includes('Read back: kept in the page') &&
        /Renamed \(1, old name there: 0\): kept in the page/.test(r.trace),
        JSON.stringify(r.trace.split('\n').filter((l) => /^(Read|Renamed)/.test(l))));
  // A pack named like an address would load another site's script.
  const requested = [];
  page.on('request', (req) => requested.push(req.url()));
  await page.goto(base + '/index.html?pack=' + encodeURIComponent('//127.0.0.2:9/x'),
                  { waitUntil: 'load' });
  const line = await page.$eval('#status', (e) => e.textContent);
  check('services: a pack named like an address is refused',
        /pack name/.test(line) && !requested.some((u) => new URL(u).hostname === '127.0.0.2'),
        line + ' ' + requested.join(' '));
  await page.close();
}

// Keys pressed in the page give the script the names the same keys give
// under the headless back-end (tests/web/services/keys.gs).
const kKeys = [
  // [headless input, page keys (held ones first)]
  ['key F1', ['F1']], ['key F10', ['F10']], ['key Up', ['ArrowUp']],
  ['key PageDown', ['PageDown']], ['key Home', ['Home']], ['key Delete', ['Delete']],
  ['key a shift', ['Shift', 'KeyA']], ['key b ctrl', ['Control', 'KeyB']],
  ['key F4 alt', ['Alt', 'F4']], ['key Enter', ['Enter']], ['key Tab', ['Tab']],
  ['key Backspace', ['Backspace']], ['key Space', ['Space']], ['key 7', ['Digit7']],
  ['key Escape', ['Escape']],
];

function keyLines(trace) {
  return trace.split(/\r?\n/).filter((l) => l.startsWith('Key: '));
}

async function testKeys(browser, base) {
  const dir = path.join(work, 'headless-keys');
  fs.mkdirSync(path.join(dir, 'build'), { recursive: true });
  const env = Object.assign({}, process.env, {
    GLINT_PLATFORM: 'headless', ORX_STATUS: 'headless', GLINT_NO_ABOUT: '1',
    GLINT_INPUT: '=' + kKeys.map((k) => k[0]).join(';'),
  });
  spawnSync(glintscr, ['--no-about', path.join(sourceDir, 'tests/web/services/keys.gs')],
            { cwd: dir, env: env, timeout: 60000 });
  const tracePath = path.join(dir, 'build', 'keys-trace.txt');
  const expected = keyLines(fs.existsSync(tracePath) ? fs.readFileSync(tracePath, 'latin1') : '');

  const page = await browser.newPage();
  await page.goto(base + '/index.html?test=1&about=0&pack=services&script=keys.gs',
                  { waitUntil: 'load' });
  await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
  await page.evaluate(() => Module.FS.mkdir('/services/build'));
  await page.click('#start');
  await page.waitForSelector('canvas.glint-window', { timeout: 30000 });
  for (const [, keys] of kKeys) {
    for (const k of keys.slice(0, -1)) await page.keyboard.down(k);
    await page.keyboard.press(keys[keys.length - 1]);
    for (const k of keys.slice(0, -1).reverse()) await page.keyboard.up(k);
  }
  await page.waitForFunction(() => Module.glintTest.exitCode !== null, { timeout: 30000 });
  const trace = await page.evaluate(() =>
    new TextDecoder('latin1').decode(Module.FS.readFile('/services/build/keys-trace.txt')));
  const got = keyLines(trace);
  check('keys: the page names every key as the headless back-end does',
        expected.length === kKeys.length && JSON.stringify(got) === JSON.stringify(expected),
        'page ' + JSON.stringify(got) + ', headless ' + JSON.stringify(expected));
  await page.close();
}

async function main() {
  const server = await serve(path.resolve(pageDir));
  const base = 'http://127.0.0.1:' + server.address().port;
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: true, userDataDir: path.join(work, 'profile'),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    await testDemo(browser, base);
    await testMenu(browser, base);
    await testServices(browser, base);
    await testKeys(browser, base);
  } catch (e) {
    check('the browser run', false, e.stack || String(e));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
}

main();
