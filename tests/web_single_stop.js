// tests/web_single_stop.js <build-web folder>
// The single-threaded WebAssembly engine has no thread to read input during a search: the search
// hands the event loop a turn every 10 ms, and Asyncify must be able to unwind the whole call
// stack from there, including the Monte-Carlo search that think reaches through a function
// pointer (web/asyncify_add.json names it). Under node, an infinite alpha-beta search and an
// infinite Monte-Carlo search must each end in "bestmove" soon after "stop", and the engine must
// answer "isready" after it. Exit 77 (skipped) when make web has not been run.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const js = path.join(process.argv[2] || 'build-web', 'tarsel-single.js');
if (!fs.existsSync(js)) { console.log(`SKIPPED: no ${js} (run make web)`); process.exit(77); }

function session(mcts) {
  return new Promise((resolve) => {
    const engine = spawn(process.execPath, [js], { stdio: ['pipe', 'pipe', 'inherit'] });
    const waiters = [];
    let buffer = '';
    engine.stdout.on('data', (d) => {
      buffer += d;
      let i;
      while ((i = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 1);
        for (const w of waiters.splice(0)) if (!w(line)) waiters.push(w);
      }
    });
    const send = (l) => engine.stdin.write(l + '\n');
    const wait = (prefix, ms) => new Promise((ok) => {
      const timer = setTimeout(() => ok(null), ms);
      waiters.push((line) => (line.startsWith(prefix) ? (clearTimeout(timer), ok(line), true) : false));
    });
    (async () => {
      send(`setoption name Use MCTS value ${mcts}`);
      send('isready');
      const ready = await wait('readyok', 60000);
      send('go infinite');
      await new Promise((r) => setTimeout(r, 1500));
      const stopped = Date.now();
      send('stop');
      const best = await wait('bestmove', 10000);
      const after = Date.now() - stopped;
      send('isready');
      const again = await wait('readyok', 10000);
      send('quit');
      engine.on('exit', (code) => resolve({ ready, best, after, again, code }));
    })();
  });
}

(async () => {
  let failed = 0;
  for (const mcts of [false, true]) {
    const r = await session(mcts);
    const ok = r.ready && r.best && /^bestmove [a-h][1-8][a-h][1-8]/.test(r.best) && r.after < 3000 && r.again && r.code === 0;
    console.log(`${ok ? 'ok  ' : 'FAIL'} Use MCTS ${mcts}: ${r.best || 'no bestmove'} ${r.after} ms after stop, exit ${r.code}`);
    if (!ok) failed++;
  }
  console.log(`${2 - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
