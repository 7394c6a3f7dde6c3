// Does the soak runner (tools/soak.js) see the faults it is there to find? Runs it on short soaks
// of fake engines (fake_uci_engine.js) that break in one known way each, and checks the exit
// status, the summary and the per-game records of its JSON file: an illegal move, a process that
// ends mid-game, a search that never answers (the watchdog must kill the process and the soak
// go on with a new one), a time loss, a bad exit status on "quit", a ponder search deaf to
// "stop", a fault of the opponent; and a clean run with every set-up kind, where processes are
// reused and get their "setoption" before "ucinewgame" and "isready". About 20 s.
//
//   node soak_selftest.js
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');

const Soak = path.join(__dirname, '..', '..', 'tools', 'soak.js');
const Fake = path.join(__dirname, 'fake_uci_engine.js');
const NoMix = 'popcnt=0,threads2=0,multipv=0,ponder=0,mcts=0,between=0,stockfish=0';
const Openings = [
  'rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2',
  'r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3',
  'rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5',
];

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarsel-soak-selftest-'));

// An executable that starts the fake engine with a fault (the soak starts programs without
// arguments).
function fake(mode) {
  const file = path.join(dir, `fake-${mode}`);
  if (!fs.existsSync(file)) {
    fs.writeFileSync(file, `#!/bin/sh\nexec '${process.execPath}' '${Fake}' ${mode}\n`);
    fs.chmodSync(file, 0o755);
  }
  return file;
}

// One soak run: resolves to its exit status, output and JSON report.
async function soak(name, { engine = 'good', popcnt = 'good', stockfish = 'good', games = 2, mix = NoMix, tc = '2+0',
  plies = 16, extra = [], env = {} } = {}) {
  const json = path.join(dir, `${name}.json`);
  const args = [Soak, '--engine', fake(engine), '--popcnt', fake(popcnt), '--stockfish', fake(stockfish),
    '--games', String(games), '--tc', tc, '--grace', '1000', '--max-plies', String(plies), '--seed', '7',
    '--openings', path.join(dir, 'openings.epd'), '--mix', mix, '--json', json, '--quiet', ...extra];
  const child = spawn(process.execPath, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
  const status = await new Promise((resolve) => child.on('close', (code) => resolve(code)));
  clearTimeout(timer);
  if (!fs.existsSync(json)) throw new Error(`${name}: no report (status ${status})\n${output}`);
  const report = JSON.parse(fs.readFileSync(json, 'utf8'));
  return { status, output, report, all: report.summary.all, records: report.records };
}

function faultsOf(records) {
  return records.flatMap((r) => r.faults);
}

const checks = [];
function check(name, body) { checks.push({ name, body }); }

check('a clean run covers every set-up kind, reuses processes and sends their changes before ucinewgame', async () => {
  const log = path.join(dir, 'commands.log');
  const { status, report, all, records } = await soak('clean', { games: 10, plies: 12, tc: '3+0.01', extra: ['--cover', '--concurrency', '2'],
    mix: 'ponder=0.3', env: { FAKE_UCI_LOG: log } });
  assert.strictEqual(status, 0);
  assert.strictEqual(report.finished, true);
  assert.strictEqual(records.length, 10);
  assert.deepStrictEqual(faultsOf(records), []);
  assert.deepStrictEqual(records.flatMap((r) => r.notes), []);
  for (const kind of ['popcnt', 'threads2', 'ponder', 'multipv', 'mcts', 'stockfish', 'hash', 'clear-hash', 'threads-change']) {
    assert.ok(report.summary[kind].games >= 1, `no game of kind ${kind}`);
  }
  for (const r of records) assert.notStrictEqual(r.result, '*', `game ${r.index} unfinished`);
  const pondered = records.filter((r) => r.categories.includes('ponder'));
  assert.ok(pondered.some((r) => r.ponder.hits > 0) && pondered.some((r) => r.ponder.misses > 0), 'pondering met no hit or no miss');
  for (const r of records.filter((x) => x.categories.includes('multipv'))) {
    const s = r.seats.findIndex((st) => st.multipv > 1);
    assert.strictEqual(r.multipv[r.seats[s].engine], r.seats[s].multipv, `game ${r.index}: MultiPV lines`);
  }
  // Each change goes to a process kept from the lane's last game, as "setoption" followed by
  // "ucinewgame" and "isready", before the game's first position.
  const lines = fs.readFileSync(log, 'utf8').trim().split('\n').map((l) => l.split(' '));
  for (const kind of ['hash', 'clear-hash', 'threads-change']) {
    const r = records.find((x) => x.categories.includes(kind));
    const seat = r.seats.find((st) => st.change && st.change.kind === kind);
    assert.strictEqual(seat.reused, true, `${kind}: the process was not reused`);
    assert.ok(seat.gamesBefore >= 1);
    const sent = { hash: `setoption name Hash value ${seat.change.to}`, 'clear-hash': 'setoption name Clear Hash',
      'threads-change': `setoption name Threads value ${seat.change.to}` }[kind];
    assert.ok(seat.sent.includes(sent), `${kind}: sent ${JSON.stringify(seat.sent)}`);
    const mine = lines.filter(([pid]) => Number(pid) === seat.pid).map((w) => w.slice(1).join(' '));
    const at = mine.lastIndexOf(sent);
    assert.ok(at > 0, `${kind}: the engine never got "${sent}"`);
    // Other options may follow, each with its "isready"; then the new game.
    const after = mine.slice(at + 1);
    const next = after.findIndex((l) => !/^(setoption|isready)/.test(l));
    assert.deepStrictEqual(after.slice(next, next + 3).map((l) => l.split(' ')[0]), ['ucinewgame', 'isready', 'position'],
      `${kind}: ${after.slice(0, next + 3)}`);
  }
  const sfPid = records.find((x) => x.categories.includes('stockfish')).seats[1].pid;
  assert.ok(lines.some(([pid, ...w]) => Number(pid) === sfPid && w.join(' ') === 'setoption name Move Overhead value 100'));
});

check('an illegal move is counted against the engine that played it', async () => {
  const { status, all, records } = await soak('illegal', { engine: 'illegal' });
  assert.strictEqual(status, 1);
  assert.strictEqual(all.illegal, 2);
  for (const r of records) {
    assert.strictEqual(r.reason, 'illegal');
    const [f] = r.faults;
    assert.strictEqual(f.kind, 'illegal');
    assert.strictEqual(f.program, 'tarsel');
    assert.ok(f.uci.some((l) => l.endsWith('< bestmove e4e4')), 'the transcript lacks the move');
    assert.ok(f.uci.some((l) => / > position fen /.test(l)) && f.position.moves.length === 4);
    // The replay: a new process, the options it had, then the faulty search.
    assert.strictEqual(f.replay[0], 'uci');
    assert.ok(f.replay.includes('setoption name Overhead ms value 50'), f.replay.join('|'));
    assert.deepStrictEqual(f.replay.slice(-3).map((l) => l.split(' ')[0]), ['ucinewgame', 'position', 'go']);
    assert.strictEqual(f.replay[f.replay.length - 2], `position fen ${f.position.fen} moves ${f.position.moves.join(' ')}`);
  }
});

check('--only plays the chosen games of a run with the same set-ups', async () => {
  const Varied = 'popcnt=0.5,threads2=0.5,multipv=0.5,ponder=0.5,mcts=0.5,between=0.5,stockfish=0.2';
  const whole = await soak('whole', { games: 5, plies: 2, mix: Varied });
  const chosen = await soak('chosen', { games: 5, plies: 2, mix: Varied,
    extra: ['--only', '2,5'] });
  assert.strictEqual(whole.status, 0);
  assert.deepStrictEqual(chosen.records.map((r) => r.index), [2, 5]);
  for (const r of chosen.records) {
    const same = whole.records[r.index - 1];
    assert.deepStrictEqual([r.opening, r.seat0White, r.categories], [same.opening, same.seat0White, same.categories]);
    assert.deepStrictEqual(r.seats.map((st) => [st.program, st.threads, st.multipv, st.mcts, st.ponder, st.change]),
      same.seats.map((st) => [st.program, st.threads, st.multipv, st.mcts, st.ponder, st.change]));
  }
});

check('an engine that exits mid-game is a crash, and the next game starts a new process', async () => {
  const { status, all, records } = await soak('exit', { engine: 'exit' });
  assert.strictEqual(status, 1);
  assert.strictEqual(all.crash, 2);
  assert.strictEqual(all.unfinished, 2);
  for (const r of records) {
    assert.match(r.faults[0].message, /ended with status 3/);
    assert.deepStrictEqual([r.faults[0].killed, r.faults[0].exit], [false, { code: 3, signal: null }]);
  }
  const [first, second] = records.map((r) => r.faults[0].pid);
  assert.notStrictEqual(first, second);
});

check('a search that never answers is a hang: the watchdog kills the engine and the soak goes on', async () => {
  const { status, all, records } = await soak('hang', { engine: 'hang', tc: '1+0' });
  assert.strictEqual(status, 1);
  assert.strictEqual(all.noBestmove, 2);
  assert.strictEqual(all.hungGames, 2);
  assert.strictEqual(records.length, 2);
  for (const r of records) {
    const [f] = r.faults;
    assert.strictEqual(f.kind, 'hang');
    assert.deepStrictEqual([f.killed, f.exit], [true, { code: null, signal: 'SIGKILL' }]);
    assert.ok(/ > go wtime /.test(f.uci[f.uci.length - 1]), 'the transcript does not end with the unanswered "go"');
  }
  assert.notStrictEqual(records[0].faults[0].pid, records[1].faults[0].pid);
});

check('a time loss is told apart from crashes, with its margin, and gives status 3', async () => {
  const { status, all, records } = await soak('slow', { engine: 'slow', tc: '0.5+0' });
  assert.strictEqual(status, 3);
  assert.strictEqual(all.timeTarsel, 2);
  assert.strictEqual(all.crash + all.illegal + all.noBestmove, 0);
  for (const r of records) {
    const [f] = r.faults;
    assert.strictEqual(f.kind, 'time');
    assert.strictEqual(f.margin, 0);
    assert.ok(f.overMs >= 250 && f.elapsedMs > f.clockMs, JSON.stringify(f));
  }
});

check('a bad exit status on "quit" is a crash of the last game the process played', async () => {
  const { status, all, records } = await soak('quit', { engine: 'quit-status' });
  assert.strictEqual(status, 1);
  assert.strictEqual(all.crash, 2);
  assert.deepStrictEqual(records[0].faults, []);
  assert.deepStrictEqual(records[1].faults.map((f) => f.when), ['quit', 'quit']);
});

check('a ponder search that ignores "stop" is a search without bestmove', async () => {
  const { status, all, records } = await soak('deaf', { engine: 'deaf-stop', mix: NoMix.replace('ponder=0', 'ponder=1') });
  assert.strictEqual(status, 1);
  assert.strictEqual(all.noBestmove, 2);
  for (const r of records) assert.match(r.faults[0].message, /stop of a ponder search: no answer/);
});

check("the opponent's faults are counted apart from tarsel's", async () => {
  const { status, all, records } = await soak('opponent', { stockfish: 'illegal', mix: NoMix.replace('stockfish=0', 'stockfish=1') });
  assert.strictEqual(status, 1);
  assert.strictEqual(all.opponentFaults, 2);
  assert.strictEqual(all.illegal, 0);
  for (const r of records) assert.strictEqual(r.faults[0].program, 'stockfish');
});

// The checks run two at a time (each soak is one process playing one game at a time, or two for
// the clean run), with generous limits for everything but the faults they provoke.
async function main() {
  fs.writeFileSync(path.join(dir, 'openings.epd'), `${Openings.join('\n')}\n`);
  let failed = 0;
  const queue = checks.slice();
  await Promise.all([0, 1].map(async () => {
    while (queue.length) {
      const { name, body } = queue.shift();
      const t0 = Date.now();
      try {
        await body();
        console.log(`ok: ${name} (${Date.now() - t0} ms)`);
      } catch (err) {
        failed += 1;
        console.log(`FAILED: ${name}\n  ${err.stack}`);
      }
    }
  }));
  return failed;
}

main().then((failed) => {
  fs.rmSync(dir, { recursive: true, force: true });
  console.log(`${checks.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}, (err) => {
  console.error(err);
  process.exit(1);
});
