// web/tests/browser_test.js <build-web folder> [--screenshot <png>]
// The WebAssembly engine in a real browser: Debian's chromium, headless, driven by
// puppeteer-core, loads the analysis page from web/serve.js on the loopback address, twice:
// cross-origin isolated (tarsel.js, threads) and without the isolation headers
// (tarsel-single.js, one thread). Each time:
//  - the engine reaches "uciok" and lists the right "Threads" maximum;
//  - analysis started from the page streams "info" lines into its table, and the Stop button
//    ends it with a "bestmove" within a few seconds, after which no "info" line comes;
//  - 20 positions (positions.epd) each get a legal best move, checked here with chess.js;
//  - a ten-move game against "UCI_Elo" 1400, played by clicking the board, completes with
//    legal moves from both sides.
// A screenshot of the page in analysis is written (isolated run). Ends with "N passed, N
// failed" and a non-zero status on any failure.
'use strict';
const path = require('path');
const fs = require('fs');
const os = require('os');
const { spawn } = require('child_process');
const puppeteer = require('puppeteer-core');
const { Chess } = require('chess.js');

const webDir = path.resolve(process.argv[2] || 'build-web');
const shotArg = process.argv.indexOf('--screenshot');
const screenshot = shotArg > 0 ? process.argv[shotArg + 1] : path.join(webDir, 'analysis.png');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const positions = fs.readFileSync(path.join(__dirname, 'positions.epd'), 'utf8').split('\n').filter((l) => l.trim());

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) { passed++; console.log('ok   ' + what); } else { failed++; console.log('FAIL ' + what); }
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startServer(isolate) {
  const args = [path.join(__dirname, '..', 'serve.js'), webDir, '0'].concat(isolate ? [] : ['--no-isolation']);
  const server = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not start')), 10000);
    server.stdout.on('data', (d) => {
      const m = String(d).match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (m) { clearTimeout(timer); resolve(m[0]); }
    });
  });
  return { server, url };
}

// Sends lines to the page's engine and waits for the first line starting with prefix.
function ask(page, lines, prefix, ms) {
  return page.evaluate(async (lines, prefix, ms) => {
    const e = window.tarselApp.engine;
    const answer = e.waitFor(prefix, ms);
    for (const l of lines) e.send(l);
    return answer;
  }, lines, prefix, ms);
}

async function run(browser, isolate) {
  const label = isolate ? '[isolated] ' : '[one thread] ';
  const { server, url } = await startServer(isolate);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    // Every line the engine sends, with its arrival time, kept in the page.
    await page.evaluateOnNewDocument(() => { window.engineLog = []; });
    await page.goto(url);
    await page.waitForFunction(() => window.tarselApp && window.tarselApp.engine, { timeout: 20000 });
    await page.evaluate(() => window.tarselApp.engine.listeners.add((l) => window.engineLog.push([performance.now(), l])));
    await page.waitForFunction(() => window.tarselApp.uciokMs !== null, { timeout: 120000 });
    const facts = await page.evaluate(() => ({
      isolated: self.crossOriginIsolated === true, url: window.tarselApp.engine.url,
      max: window.tarselApp.engine.threadsMax, cores: navigator.hardwareConcurrency, uciokMs: window.tarselApp.uciokMs,
    }));
    console.log(label + `engine ${facts.url}, uciok after ${facts.uciokMs} ms, Threads max ${facts.max}`);
    check(facts.isolated === isolate, label + 'cross-origin isolation as served');
    check(facts.url === (isolate ? 'tarsel.js' : 'tarsel-single.js'), label + 'the page picks ' + facts.url);
    check(facts.max === (isolate ? Math.min(facts.cores, 128) : 1), label + `"Threads" max ${facts.max} (browser cores ${facts.cores})`);

    // Analysis from the page: lines stream in, Stop ends it.
    await page.select('#multipv', '3');
    await page.click('#analyse');
    await page.waitForFunction(() => window.tarselApp.lines.filter((r) => r.depth >= 8).length >= 3, { timeout: 60000 });
    const rows = await page.evaluate(() => window.tarselApp.lines.slice());
    const depths = rows.filter((r) => r.number === 1).map((r) => r.depth);
    check(depths.length >= 3 && depths.every((d, i) => i === 0 || d >= depths[i - 1]), label + `info lines stream in, depths ${depths.slice(0, 8).join(',')}...`);
    check(new Set(rows.map((r) => r.number)).size === 3, label + 'three MultiPV lines');
    const table = await page.$eval('#lines', (e) => e.innerText);
    check(/\b(e4|d4|Nf3|c4|Nc3)\b/.test(table), label + 'the table shows lines in SAN');
    if (isolate) await page.screenshot({ path: screenshot });
    const stopAt = await page.evaluate(() => performance.now());
    await page.click('#stop');
    const best = await page.waitForFunction((t) => window.engineLog.find(([when, l]) => when >= t && l.startsWith('bestmove')), { timeout: 10000 }, stopAt)
      .then((h) => h.jsonValue()).catch(() => null);
    check(best !== null && best[0] - stopAt < 3000, label + `Stop answers with ${best ? best[1] : 'nothing'} ${best ? Math.round(best[0] - stopAt) + ' ms' : ''}`);
    await sleep(500);
    const late = await page.evaluate((t) => window.engineLog.filter(([when, l]) => when > t && l.startsWith('info depth')).length, best ? best[0] : 0);
    check(late === 0, label + 'no info line after the bestmove');

    // 20 positions: a legal best move each.
    await ask(page, ['setoption name MultiPV value 1', 'isready'], 'readyok', 20000);
    let legal = 0;
    for (const fen of positions) {
      const line = await ask(page, ['position fen ' + fen, 'go depth 8'], 'bestmove', 20000).catch(() => 'none');
      const move = line.split(/\s+/)[1];
      const chess = new Chess(fen);
      let ok = false;
      try { ok = !!chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] }); } catch (e) { ok = false; }
      if (ok) legal++; else console.log(label + `illegal or missing best move "${line}" in ${fen}`);
    }
    check(legal === positions.length, label + `${legal} of ${positions.length} positions get a legal best move`);

    // A file handed in by the page: a one-entry Polyglot book (the start position's published
    // key, the move a2a3, weight 1) written into the in-memory file system, then named.
    const bookMove = await page.evaluate(async () => {
      const bytes = new Uint8Array(16);
      const view = new DataView(bytes.buffer);
      view.setBigUint64(0, 0x463b96181691fc9cn);
      view.setUint16(8, (1 << 9) | (2 << 3));  // from a2 (row 1, file 0) to a3 (row 2, file 0)
      view.setUint16(10, 1);
      const e = window.tarselApp.engine;
      e.worker.postMessage({ path: '/books/test.bin', data: bytes.buffer });
      const said = e.waitFor('info book move', 20000).catch(() => 'none');
      const best = e.waitFor('bestmove', 20000).catch(() => 'none');
      for (const l of ['setoption name Book File value /books/test.bin', 'ucinewgame', 'position startpos', 'go movetime 2000']) e.send(l);
      const result = [await said, await best];
      e.send('setoption name Book File value <empty>');
      return result;
    });
    check(bookMove[0] === 'info book move is a2a3' && bookMove[1].startsWith('bestmove a2a3'),
          label + `a book handed in by the page is used: ${bookMove.join(' / ')}`);

    // A ten-move game against UCI_Elo 1400, by clicks on the board.
    await page.click('#new-game');
    await page.select('#strength', '1400');
    await page.select('#movetime', '500');
    await page.click('#play-white');
    const game = new Chess();
    let engineLegal = true;
    let moves = 0;
    for (; moves < 10 && !game.isGameOver(); ++moves) {
      // The player: the first capture if there is one, else a move chosen from the move number.
      const options = game.moves({ verbose: true });
      const mine = options.find((m) => m.captured) || options[(moves * 7) % options.length];
      await page.click(`#board button[data-square="${mine.from}"]`);
      await page.click(`#board button[data-square="${mine.to}"]`);
      game.move(mine.san);
      if (game.isGameOver()) break;
      const plies = game.history().length + 1;
      await page.waitForFunction((n) => window.tarselApp.game.history().length >= n, { timeout: 30000 }, plies);
      const reply = await page.evaluate(() => { const h = window.tarselApp.game.history({ verbose: true }); const m = h[h.length - 1]; return m.from + m.to + (m.promotion || ''); });
      try { game.move({ from: reply.slice(0, 2), to: reply.slice(2, 4), promotion: reply[4] }); } catch (e) { engineLegal = false; break; }
    }
    const pageFen = await page.evaluate(() => window.tarselApp.game.fen());
    check(engineLegal && (moves === 10 || game.isGameOver()), label + `game at UCI_Elo 1400: ${game.history().length} plies, ${game.history().join(' ')}`);
    check(pageFen === game.fen(), label + 'the page and the checker agree on the position');
    // Undo takes back the engine's reply and the player's move.
    const before = game.history().length;
    await page.click('#undo');
    const after = await page.evaluate(() => window.tarselApp.game.history().length);
    check(after === before - 2 || (before % 2 === 1 && after === before - 1), label + `undo: ${before} plies to ${after}`);
    check(errors.length === 0, label + 'no page errors' + (errors.length ? ': ' + errors.join('; ') : ''));
  } finally {
    await page.close();
    server.kill();
  }
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tarsel-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--user-data-dir=' + profile],
  });
  try {
    await run(browser, true);
    await run(browser, false);
  } catch (e) {
    failed++;
    console.log('FAIL ' + (e && e.stack || e));
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
