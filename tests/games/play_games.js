// Self-play games of tarsel through a third-party UCI client (node-uci), with chess.js keeping the
// game record. Every "bestmove" must be legal, every search must end with "bestmove", no side may
// lose on time (each clock is kept from the measured wall time of its "go", like a tournament
// manager) and every engine process must quit with status 0.
//
//   node play_games.js <engine> [openings.epd] [--pairs N] [--seed S]
//
// The run, sized for about six minutes on two cores:
//   - 2N games at 1 s + 0.1 s with one search thread, two games at a time (four engine processes,
//     two thinking at once), plus a colour-swapped pair at 40 moves in 10 s ("movestogo", the
//     clock refilled every 40 moves) and the opening 40 moves per side of a 60 s sudden-death
//     game, checked against the engine's own time limit read from its log file;
//   - 2N games at 1 s + 0.1 s with two search threads, one game at a time.
// N defaults to 5 (20 games at 1 s + 0.1 s). Games are adjudicated as draws at 200 plies.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { performance } = require('perf_hooks');
const { Engine } = require('node-uci');
const { Chess } = require('chess.js');
const { makeRandom } = require('./seeded_random');

const MaxPlies = 200;           // adjudicated as a draw when reached
const SuddenDeathPlies = 80;    // the first 40 moves per side of the 60 s game
const OverheadMs = 50;          // "Overhead ms", set explicitly on every engine
const HashMb = 16;
const WatchdogGraceMs = 5000;   // how long past its whole clock a search may go without "bestmove"

const TimeControls = {
  increment: { name: '1s+0.1s', baseMs: 1000, incMs: 100 },
  moves40: { name: '40/10s', baseMs: 10000, incMs: 0, movesPerPeriod: 40 },
  sudden60: { name: '60s+0', baseMs: 60000, incMs: 0 },
};

// The engine's limit for one sudden-death search: at most 6 x its target (the "target:" log line),
// and never more than 96 % of the clock less twice the overhead. A stop is seen at the next poll
// and "bestmove" then crosses a pipe, so a move may exceed the limit by this much:
const MaxTimeFactor = 6;
const HardClockShare = 0.96;
const LimitSlackMs = 50;

// ---------------------------------------------------------------------------------------------
// Command line and openings

function parseArgs(argv) {
  const args = { enginePath: null, openingsFile: null, pairs: 5, seed: null };
  const rest = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--pairs') args.pairs = Number(argv[++i]);
    else if (argv[i] === '--seed') args.seed = Number(argv[++i]);
    else rest.push(argv[i]);
  }
  [args.enginePath, args.openingsFile] = rest;
  if (!args.enginePath) throw new Error('usage: node play_games.js <engine> [openings.epd] [--pairs N] [--seed S]');
  if (!Number.isInteger(args.pairs) || args.pairs < 1) throw new Error('--pairs needs a positive integer');
  if (args.seed === null) args.seed = Math.floor(Math.random() * 0x7fffffff);
  return args;
}

// An EPD line holds four FEN fields and maybe the two move counters; anything after them is ignored.
function fenOfEpd(line) {
  const fields = line.trim().split(/\s+/);
  if (fields.length < 4) return null;
  const counters = /^\d+$/.test(fields[4] || '') && /^\d+$/.test(fields[5] || '') ? fields.slice(4, 6) : ['0', '1'];
  const fen = [...fields.slice(0, 4), ...counters].join(' ');
  try {
    new Chess(fen);
    return fen;
  } catch (err) {
    return null;
  }
}

// `count` different openings drawn from the whole file, or the start position when it is missing.
function pickOpenings(file, count, random) {
  if (!file || !fs.existsSync(file)) {
    console.log(`openings: ${file || '(none given)'} not found, every game starts from the start position`);
    return Array.from({ length: count }, () => ({ fen: 'startpos', name: 'start position' }));
  }
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const chosen = new Map();
  for (let tries = 0; chosen.size < count && tries < 100 * count; tries++) {
    const index = Math.floor(random() * lines.length);
    const fen = fenOfEpd(lines[index]);
    if (fen && !chosen.has(index)) chosen.set(index, { fen, name: `opening line ${index + 1}` });
  }
  if (chosen.size < count) throw new Error(`${file}: found only ${chosen.size} usable positions`);
  return [...chosen.values()];
}

// ---------------------------------------------------------------------------------------------
// Engine processes

function asError(reason, what) {
  if (reason instanceof Error) return reason;
  return new Error(`${what}: engine process closed (exit status ${reason})`);
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${Math.round(ms)} ms`)), ms);
  });
  return Promise.race([promise.catch((reason) => { throw asError(reason, what); }), timeout])
    .finally(() => clearTimeout(timer));
}

const livePlayers = new Set();

async function startPlayer(enginePath, name, options) {
  const engine = new Engine(enginePath);
  await withTimeout(engine.init(), 10000, `${name}: uci`);
  const proc = engine.proc;
  proc.stdin.on('error', () => {});  // writing to a dead engine: its exit status tells the story
  const exited = new Promise((resolve) => {
    if (proc.exitCode !== null || proc.signalCode !== null) resolve({ code: proc.exitCode, signal: proc.signalCode });
    else proc.once('exit', (code, signal) => resolve({ code, signal }));
  });
  const player = { name, engine, proc, exited };
  livePlayers.add(player);
  for (const [option, value] of Object.entries(options)) {
    await withTimeout(engine.setoption(option, value), 10000, `${name}: setoption ${option}`);
  }
  return player;
}

async function quitPlayer(player) {
  try {
    await withTimeout(player.engine.quit(), 10000, `${player.name}: quit`);
  } catch (err) {
    player.proc.kill('SIGKILL');
    throw err;
  } finally {
    livePlayers.delete(player);
  }
  const { code, signal } = await player.exited;
  if (code !== 0) throw new Error(`${player.name} ended with status ${code}${signal ? ` (signal ${signal})` : ''}`);
}

function killAllPlayers() {
  for (const player of livePlayers) player.proc.kill('SIGKILL');
  livePlayers.clear();
}

// The depth of the last iteration line ("info depth ... score ...") of a search, or null.
function reachedDepth(info) {
  for (let i = info.length - 1; i >= 0; i--) {
    if (info[i].depth !== undefined && info[i].score !== undefined) return info[i].depth;
  }
  return null;
}

// Sets up the position, sends "go" and times it from the command to the "bestmove" line.
async function search(player, fen, moves, limits, watchdogMs) {
  await withTimeout(player.engine.position(fen, moves), 10000, `${player.name}: position`);
  const started = performance.now();
  let result;
  try {
    result = await withTimeout(player.engine.go(limits), watchdogMs, `${player.name}: go (no "bestmove")`);
  } catch (err) {
    const { exitCode, signalCode } = player.proc;
    if (exitCode === null && signalCode === null) throw err;
    const position = `position ${fen === 'startpos' ? 'startpos' : `fen ${fen}`} moves ${moves.join(' ')}`;
    throw new Error(`${player.name}: engine ended during "go" with status ${exitCode}, signal ${signalCode}, ` +
      `after "${position}" and "go ${Object.entries(limits).flat().join(' ')}"`);
  }
  const elapsedMs = performance.now() - started;
  if (!result.bestmove) throw new Error(`${player.name}: search ended without a "bestmove" line`);
  return { move: result.bestmove, elapsedMs, depth: reachedDepth(result.info) };
}

// ---------------------------------------------------------------------------------------------
// Clocks

function newClocks(tc) {
  return { w: { leftMs: tc.baseMs, moves: 0 }, b: { leftMs: tc.baseMs, moves: 0 } };
}

function goLimits(tc, clocks, side) {
  const limits = { wtime: Math.floor(clocks.w.leftMs), btime: Math.floor(clocks.b.leftMs) };
  if (tc.incMs) Object.assign(limits, { winc: tc.incMs, binc: tc.incMs });
  if (tc.movesPerPeriod) limits.movestogo = tc.movesPerPeriod - (clocks[side].moves % tc.movesPerPeriod);
  return limits;
}

// Charges one move to a side's clock; a clock that runs out is a loss on time and fails the test.
// Returns the time left before the increment or refill.
function chargeMove(tc, clock, elapsedMs, where) {
  const leftMs = clock.leftMs - elapsedMs;
  if (leftMs < 0) {
    throw new Error(`${where}: lost on time (${elapsedMs.toFixed(0)} ms used with ${clock.leftMs.toFixed(0)} ms left)`);
  }
  clock.moves += 1;
  clock.leftMs = leftMs + tc.incMs;
  if (tc.movesPerPeriod && clock.moves % tc.movesPerPeriod === 0) clock.leftMs += tc.baseMs;
  return leftMs;
}

// ---------------------------------------------------------------------------------------------
// The engine's log file (only for the sudden-death check)

function logReader(file) {
  let offset = 0;
  return () => {
    const size = fs.existsSync(file) ? fs.statSync(file).size : 0;
    if (size <= offset) return '';
    const buffer = Buffer.alloc(size - offset);
    const fd = fs.openSync(file, 'r');
    fs.readSync(fd, buffer, 0, buffer.length, offset);
    fs.closeSync(fd);
    offset = size;
    return buffer.toString('utf8');
  };
}

function lastTargetMs(logText) {
  const targets = [...logText.matchAll(/ target: ([0-9.]+)\n/g)];
  return targets.length ? 1000 * Number(targets[targets.length - 1][1]) : null;
}

function checkSuddenDeathMove(where, clockBeforeMs, elapsedMs, targetMs, stats) {
  if (targetMs === null) throw new Error(`${where}: no "target:" line in the engine's log`);
  const limitMs = Math.min(MaxTimeFactor * targetMs, HardClockShare * (clockBeforeMs - 2 * OverheadMs));
  if (elapsedMs > limitMs + LimitSlackMs) {
    throw new Error(`${where}: ${elapsedMs.toFixed(0)} ms used, over the engine's limit of ${limitMs.toFixed(0)} ms`);
  }
  if (clockBeforeMs - elapsedMs < OverheadMs) {
    const leftMs = (clockBeforeMs - elapsedMs).toFixed(0);
    throw new Error(`${where}: clock fell to ${leftMs} ms, under the ${OverheadMs} ms margin`);
  }
  if (elapsedMs / limitMs > stats.worstShare) {
    Object.assign(stats, { worstShare: elapsedMs / limitMs, elapsedMs, limitMs, targetMs });
  }
}

// ---------------------------------------------------------------------------------------------
// One game

function uciOf(move) {
  return move.from + move.to + (move.promotion || '');
}

function playMove(chess, text, where) {
  const legal = chess.moves({ verbose: true }).map(uciOf);
  if (!legal.includes(text)) throw new Error(`${where}: illegal move ${text} in ${chess.fen()}`);
  chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
}

function outcome(chess, plies, pliesLimit) {
  const turn = chess.turn();
  if (chess.isCheckmate()) return { result: turn === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  if (plies >= pliesLimit) return { result: '*', reason: `stopped at ${plies} plies` };
  return null;
}

// Plays until chess.js sees the game over or the ply limit is reached. `watch` (optional) is
// called after every move with its timing, for extra checks.
async function playGame(job, white, black, watch) {
  const chess = job.opening.fen === 'startpos' ? new Chess() : new Chess(job.opening.fen);
  const tc = job.tc;
  const clocks = newClocks(tc);
  const moves = [];
  const depths = [];
  let lowestClockMs = Infinity;
  const started = performance.now();
  let end = outcome(chess, 0, job.pliesLimit);
  while (!end) {
    const side = chess.turn();
    const player = side === 'w' ? white : black;
    const where = `${job.label}, ply ${moves.length + 1} (${player.name})`;
    const clockBeforeMs = clocks[side].leftMs;
    const watchdogMs = clockBeforeMs + WatchdogGraceMs;
    const found = await search(player, job.opening.fen, moves, goLimits(tc, clocks, side), watchdogMs);
    const leftMs = chargeMove(tc, clocks[side], found.elapsedMs, where);
    lowestClockMs = Math.min(lowestClockMs, leftMs);
    if (watch) watch({ player, where, clockBeforeMs, elapsedMs: found.elapsedMs });
    playMove(chess, found.move, where);
    moves.push(found.move);
    if (found.depth !== null) depths.push(found.depth);
    end = outcome(chess, moves.length, job.pliesLimit);
  }
  return { ...end, plies: moves.length, depths, lowestClockMs, seconds: (performance.now() - started) / 1000 };
}

// ---------------------------------------------------------------------------------------------
// Jobs and lanes

function describeGame(job, record) {
  const depth = record.depths.length ? average(record.depths).toFixed(1) : '-';
  return `${job.label}: ${record.result} (${record.reason}), ${record.plies} plies, ` +
    `average depth ${depth}, lowest clock ${record.lowestClockMs.toFixed(0)} ms, ${record.seconds.toFixed(1)} s`;
}

async function runGameJob(job, lane) {
  await Promise.all(lane.players.map((p) => withTimeout(p.engine.ucinewgame(), 10000, `${p.name}: ucinewgame`)));
  const [white, black] = job.swapColours ? [lane.players[1], lane.players[0]] : lane.players;
  const record = await playGame(job, white, black, null);
  console.log(describeGame(job, record));
  return record;
}

// The sudden-death check: both engines log to files, and each move is held to the limit the
// engine set itself from the "target:" line of its log.
async function runSuddenDeathJob(job, lane, logDir) {
  const stats = { worstShare: 0 };
  const readers = new Map();
  for (const player of lane.players) {
    const file = path.join(logDir, `${player.name}.log`);
    await withTimeout(player.engine.setoption('Log File', file), 10000, `${player.name}: setoption Log File`);
    readers.set(player, logReader(file));
  }
  const watch = ({ player, where, clockBeforeMs, elapsedMs }) =>
    checkSuddenDeathMove(where, clockBeforeMs, elapsedMs, lastTargetMs(readers.get(player)()), stats);
  await Promise.all(lane.players.map((p) => withTimeout(p.engine.ucinewgame(), 10000, `${p.name}: ucinewgame`)));
  const record = await playGame(job, lane.players[0], lane.players[1], watch);
  for (const player of lane.players) {
    await withTimeout(player.engine.setoption('Log File', '<empty>'), 10000, `${player.name}: setoption Log File`);
  }
  console.log(`${describeGame(job, record)}; closest move to the engine's limit: ${stats.elapsedMs.toFixed(0)} ms ` +
    `used, limit ${stats.limitMs.toFixed(0)} ms, target ${stats.targetMs.toFixed(0)} ms`);
  return record;
}

// Runs the jobs on the lanes, each lane taking the next job when its game ends; lanes play at
// the same time. Longest jobs should come first.
async function runLanes(jobs, lanes, logDir, records) {
  const queue = jobs.slice();
  await Promise.all(lanes.map(async (lane) => {
    while (queue.length) {
      const job = queue.shift();
      const record = job.tc === TimeControls.sudden60 ? await runSuddenDeathJob(job, lane, logDir)
                                                      : await runGameJob(job, lane);
      records.push({ job, record });
    }
  }));
}

async function startLane(enginePath, label, threads) {
  const options = { Threads: threads, Hash: HashMb, OwnBook: 'false', 'Overhead ms': OverheadMs };
  const players = [];
  for (const side of ['A', 'B']) players.push(await startPlayer(enginePath, `${label}${side}`, options));
  return { label, players };
}

// Colour-swapped pairs of games, one opening per pair.
function gamePairs(kind, tc, threads, openings, pairs) {
  const jobs = [];
  for (let p = 0; p < pairs; p++) {
    const opening = openings.shift();
    for (const swapColours of [false, true]) {
      const swapped = swapColours ? ', colours swapped' : '';
      const label = `${kind} T${threads} #${jobs.length + 1} (${opening.name}${swapped})`;
      jobs.push({ kind, tc, threads, opening, swapColours, label, pliesLimit: MaxPlies });
    }
  }
  return jobs;
}

// ---------------------------------------------------------------------------------------------
// Summary

function average(values) {
  return values.length ? values.reduce((a, b) => a + b, 0) / values.length : NaN;
}

function summarize(records, totalSeconds) {
  console.log('\nsummary');
  const kinds = [...new Set(records.map((r) => `${r.job.kind} T${r.job.threads}`))];
  const all = { games: 0, white: 0, black: 0, draws: 0, adjudicated: 0, plies: 0, depths: [] };
  for (const kind of kinds) {
    const mine = records.filter((r) => `${r.job.kind} T${r.job.threads}` === kind);
    const count = (result) => mine.filter((r) => r.record.result === result).length;
    const depths = mine.flatMap((r) => r.record.depths);
    const plies = mine.reduce((a, r) => a + r.record.plies, 0);
    const seconds = mine.reduce((a, r) => a + r.record.seconds, 0);
    const lowest = Math.min(...mine.map((r) => r.record.lowestClockMs));
    const isCheck = mine[0].job.tc === TimeControls.sudden60;
    const results = isCheck ? `partial game of ${plies} plies`
      : `${mine.length} games: white wins ${count('1-0')}, black wins ${count('0-1')}, ` +
        `draws ${count('1/2-1/2')}, adjudicated ${count('*')}`;
    console.log(`  ${kind.padEnd(16)} ${results}; ${plies} plies, average depth ${average(depths).toFixed(1)}, ` +
      `lowest clock ${lowest.toFixed(0)} ms, ${seconds.toFixed(0)} s of play`);
    if (isCheck) continue;
    all.games += mine.length;
    all.white += count('1-0');
    all.black += count('0-1');
    all.draws += count('1/2-1/2');
    all.adjudicated += count('*');
    all.plies += plies;
    all.depths.push(...depths);
  }
  console.log(`  complete games   ${all.games}: white wins ${all.white}, black wins ${all.black}, ` +
    `draws ${all.draws}, adjudicated ${all.adjudicated}; ${all.plies} plies, ` +
    `average depth ${average(all.depths).toFixed(1)}`);
  console.log(`  total time ${totalSeconds.toFixed(0)} s`);
}

// ---------------------------------------------------------------------------------------------

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const started = performance.now();
  console.log(`seed ${args.seed} (repeat a run with --seed ${args.seed})`);
  const openings = pickOpenings(args.openingsFile, 2 * args.pairs + 2, makeRandom(args.seed));
  const logDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarsel-games-'));
  const records = [];
  try {
    // One thread per engine: two lanes at once, the long jobs first.
    const sudden = { kind: TimeControls.sudden60.name, tc: TimeControls.sudden60, threads: 1, opening: openings.shift(),
      swapColours: false, pliesLimit: SuddenDeathPlies };
    sudden.label = `${sudden.kind} T1 check (${sudden.opening.name}, first ${SuddenDeathPlies} plies)`;
    const oneThread = [sudden,
      ...gamePairs(TimeControls.moves40.name, TimeControls.moves40, 1, openings, 1),
      ...gamePairs(TimeControls.increment.name, TimeControls.increment, 1, openings, args.pairs),
    ];
    const lanes = [await startLane(args.enginePath, 'L1', 1), await startLane(args.enginePath, 'L2', 1)];
    await runLanes(oneThread, lanes, logDir, records);
    for (const lane of lanes) for (const player of lane.players) await quitPlayer(player);

    // Two threads per engine: one game at a time.
    const twoThreads = gamePairs(TimeControls.increment.name, TimeControls.increment, 2, openings, args.pairs);
    const lane = await startLane(args.enginePath, 'T2', 2);
    await runLanes(twoThreads, [lane], logDir, records);
    for (const player of lane.players) await quitPlayer(player);
  } finally {
    if (records.length) summarize(records, (performance.now() - started) / 1000);
    fs.rmSync(logDir, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (err) => {
  console.error(`FAILED: ${err.message}`);
  killAllPlayers();
  process.exit(1);
});
