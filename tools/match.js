// tools/match.js: a match between two UCI engines through the third-party client of the game test
// (node-uci drives the processes, chess.js keeps the game record and judges legality and the end
// of the game). Clocks are kept from the measured wall time of every search, like a tournament
// manager. Counts wins, draws, losses, illegal moves, crashes and time losses, and estimates the
// Elo difference.
//
//   node tools/match.js --a ENGINE [--a-opt "Name=Value"]... --b ENGINE [--b-opt ...]
//        [--games N] [--tc BASE+INC] [--openings FILE.epd | --fens FILE] [--concurrency C]
//        [--a-ponder FRACTION] [--margin MS] [--max-plies P] [--seed S] [--json OUT] [--movetime MS]
//
// The npm packages come from tests/games (make test installs them there). Each opening is
// played twice with colours swapped: a random line of an EPD file, or the final position of a
// random game of a PGN file (--openings FILE.pgn); with --fens every line is a start position
// played as given.
// --a-ponder turns pondering on for engine A in that fraction of the games (chosen at random).
// --movetime gives every search that fixed time ("go movetime MS") instead of a clock; no game is
// then lost on time, and the longest search of each side is reported.
'use strict';
const fs = require('fs');
const path = require('path');
const { performance } = require('perf_hooks');
module.paths.push(path.join(__dirname, '..', 'tests', 'games', 'node_modules'));
const { Engine } = require('node-uci');
const { Chess } = require('chess.js');
const { makeRandom } = require(path.join(__dirname, '..', 'tests', 'games', 'seeded_random'));

function parseArgs(argv) {
  const a = { a: null, b: null, aOpts: [], bOpts: [], games: 10, tc: '5+0.05', openings: null, fens: null,
    concurrency: 1, aPonder: 0, margin: 50, maxPlies: 400, seed: Date.now() % 0x7fffffff, json: null, movetime: 0 };
  for (let i = 0; i < argv.length; i++) {
    const v = argv[i + 1];
    switch (argv[i]) {
      case '--a': a.a = v; i++; break;
      case '--b': a.b = v; i++; break;
      case '--a-opt': a.aOpts.push(v); i++; break;
      case '--b-opt': a.bOpts.push(v); i++; break;
      case '--games': a.games = Number(v); i++; break;
      case '--tc': a.tc = v; i++; break;
      case '--openings': a.openings = v; i++; break;
      case '--fens': a.fens = v; i++; break;
      case '--concurrency': a.concurrency = Number(v); i++; break;
      case '--a-ponder': a.aPonder = Number(v); i++; break;
      case '--margin': a.margin = Number(v); i++; break;
      case '--max-plies': a.maxPlies = Number(v); i++; break;
      case '--seed': a.seed = Number(v); i++; break;
      case '--json': a.json = v; i++; break;
      case '--movetime': a.movetime = Number(v); i++; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!a.a || !a.b) throw new Error('usage: node tools/match.js --a ENGINE --b ENGINE [options]');
  const [base, inc] = a.tc.split('+').map(Number);
  a.baseMs = base * 1000;
  a.incMs = (inc || 0) * 1000;
  return a;
}

function fenOfLine(line) {
  const fields = line.trim().split(/\s+/);
  if (fields.length < 4) return null;
  const counters = /^\d+$/.test(fields[4] || '') && /^\d+$/.test(fields[5] || '') ? fields.slice(4, 6) : ['0', '1'];
  const fen = [...fields.slice(0, 4), ...counters].join(' ');
  try { new Chess(fen); return fen; } catch (err) { return null; }
}

// The position at the end of one PGN game text, or null when chess.js cannot read it.
function fenOfPgn(text) {
  try {
    const chess = new Chess();
    chess.loadPgn(text.trim());
    return chess.fen();
  } catch (err) {
    return null;
  }
}

// A function giving a random opening position of the file: a line of an EPD file, or the end of
// a game of a PGN file (games are split at each tag section; only the games drawn are replayed).
function openingSource(file) {
  const text = fs.readFileSync(file, 'utf8');
  if (/\.pgn$/i.test(file)) {
    const games = text.split(/\r?\n(?=\[Event )/).filter((g) => g.trim());
    return (random) => fenOfPgn(games[Math.floor(random() * games.length)] || '');
  }
  const lines = text.split('\n');
  return (random) => fenOfLine(lines[Math.floor(random() * lines.length)] || '');
}

// The list of games: { fen, aWhite }.
function schedule(args, random) {
  if (args.fens) {
    const fens = fs.readFileSync(args.fens, 'utf8').split('\n').map(fenOfLine).filter(Boolean);
    return fens.slice(0, args.games).map((fen) => ({ fen, aWhite: new Chess(fen).turn() === 'w' }));
  }
  const pairs = Math.ceil(args.games / 2);
  let fens = Array.from({ length: pairs }, () => 'startpos');
  if (args.openings) {
    const next = openingSource(args.openings);
    fens = [];
    while (fens.length < pairs) {
      const fen = next(random);
      if (fen) fens.push(fen);
    }
  }
  const games = [];
  for (const fen of fens) games.push({ fen, aWhite: true }, { fen, aWhite: false });
  return games.slice(0, args.games);
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

async function startEngine(file, opts, ponder) {
  const engine = new Engine(file);
  await withTimeout(engine.init(), 10000, `${file}: uci`);
  engine.proc.stdin.on('error', () => {});
  engine.exitStatus = new Promise((resolve) => engine.proc.once('exit', (code, signal) => resolve({ code, signal })));
  for (const o of opts) {
    const eq = o.indexOf('=');
    await withTimeout(engine.setoption(o.slice(0, eq), o.slice(eq + 1)), 60000, `${file}: setoption ${o}`);
  }
  if (ponder) await engine.setoption('Ponder', 'true');
  await withTimeout(engine.ucinewgame(), 60000, `${file}: ucinewgame`);
  return engine;
}

function legalUci(chess, uci) {
  if (!/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(uci || '')) return null;
  try {
    return chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
  } catch (err) {
    return null;
  }
}

function positionArgs(fen) { return fen === 'startpos' ? 'startpos' : fen; }

// Plays one game; returns { result: '1-0' | '0-1' | '1/2-1/2', reason, aScore, fault }.
async function playGame(args, game, aPonders, index) {
  const sides = {};
  const aColor = game.aWhite ? 'w' : 'b';
  const bColor = game.aWhite ? 'b' : 'w';
  const out = { index, fen: game.fen, aWhite: game.aWhite, moves: [], fault: null, longestMs: { A: 0, B: 0 } };
  let engines = [];
  try {
    sides[aColor] = { name: 'A', engine: await startEngine(args.a, args.aOpts, aPonders), ponder: aPonders };
    sides[bColor] = { name: 'B', engine: await startEngine(args.b, args.bOpts, false), ponder: false };
    engines = [sides.w.engine, sides.b.engine];
    const chess = game.fen === 'startpos' ? new Chess() : new Chess(game.fen);
    const clock = { w: args.baseMs, b: args.baseMs };
    const moves = [];
    let pending = null;  // a ponder search of one side: { side, guess, promise }
    while (!chess.isGameOver() && moves.length < args.maxPlies) {
      const turn = chess.turn();
      const side = sides[turn];
      const limits = args.movetime ? { movetime: args.movetime }
        : { wtime: Math.max(0, Math.floor(clock.w)), btime: Math.max(0, Math.floor(clock.b)), winc: args.incMs, binc: args.incMs };
      let started = performance.now();
      let result;
      const watchdog = (args.movetime || clock[turn]) + 10000;
      if (pending && pending.side === turn && pending.guess === moves[moves.length - 1]) {
        started = performance.now();
        // Raw "ponderhit" without the client's "isready": its reader only looks at the last line
        // of each chunk, so a "readyok" arriving with the "bestmove" would hide the "bestmove".
        side.engine.write('ponderhit');
        result = await withTimeout(pending.promise, watchdog, `${side.name}: ponderhit without bestmove`);
      } else {
        if (pending && pending.side === turn) {
          side.engine.write('stop');
          const discarded = await withTimeout(pending.promise, 10000, `${side.name}: stop of ponder without bestmove`);
          if (!discarded.bestmove) throw Object.assign(new Error('ponder search ended without bestmove'), { side: side.name });
        }
        await side.engine.position(positionArgs(game.fen), moves);
        started = performance.now();
        result = await withTimeout(side.engine.go(limits), watchdog, `${side.name}: go without bestmove`);
      }
      if (pending && pending.side === turn) pending = null;
      const elapsed = performance.now() - started;
      out.longestMs[side.name] = Math.max(out.longestMs[side.name], Math.round(elapsed));
      if (!args.movetime) clock[turn] -= elapsed;
      if (clock[turn] + args.margin < 0) {
        out.fault = `time loss by ${side.name}`;
        out.faultBy = side.name;
        out.result = turn === 'w' ? '0-1' : '1-0';
        out.reason = 'time';
        break;
      }
      clock[turn] += args.incMs;
      const played = legalUci(chess, result.bestmove);
      if (!played) {
        out.fault = `illegal move ${result.bestmove} by ${side.name} after ${moves.join(' ')}`;
        out.faultBy = side.name;
        out.result = turn === 'w' ? '0-1' : '1-0';
        out.reason = 'illegal';
        break;
      }
      moves.push(result.bestmove);
      if (side.ponder && result.ponder && !chess.isGameOver()) {
        const guess = result.ponder;
        const probe = new Chess(chess.fen());
        if (legalUci(probe, guess) && !args.movetime) {
          const pl = { wtime: Math.max(0, Math.floor(clock.w)), btime: Math.max(0, Math.floor(clock.b)), winc: args.incMs, binc: args.incMs, ponder: true };
          await side.engine.position(positionArgs(game.fen), [...moves, guess]);
          pending = { side: turn, guess, promise: side.engine.go(pl) };
        }
      }
    }
    out.moves = moves;
    if (!out.result) {
      if (chess.isCheckmate()) { out.result = chess.turn() === 'w' ? '0-1' : '1-0'; out.reason = 'mate'; }
      else if (chess.isGameOver()) { out.result = '1/2-1/2'; out.reason = 'draw rule'; }
      else { out.result = '1/2-1/2'; out.reason = 'adjudicated at ply cap'; }
    }
    if (pending) {
      sides[pending.side].engine.write('stop');
      await withTimeout(pending.promise, 10000, 'final ponder stop');
    }
    for (const color of ['w', 'b']) {
      const e = sides[color].engine;
      e.write('quit');
      const st = await withTimeout(e.exitStatus, 10000, `${sides[color].name}: quit`);
      if (st.code !== 0) {
        out.fault = `${sides[color].name} exited with ${st.code} ${st.signal || ''}`;
        out.faultBy = sides[color].name;
      }
    }
  } catch (err) {
    out.fault = `crash or hang: ${err.message}`;
    out.faultBy = /^B:/.test(err.message) ? 'B' : 'A';
    out.result = out.result || '*';
    for (const e of engines) { try { e.proc.kill('SIGKILL'); } catch (x) { /* already gone */ } }
  }
  const aWins = (out.result === '1-0') === game.aWhite;
  out.aScore = out.result === '1/2-1/2' ? 0.5 : out.result === '*' ? null : aWins ? 1 : 0;
  return out;
}

function elo(score) {
  if (score <= 0) return -Infinity;
  if (score >= 1) return Infinity;
  return -400 * Math.log10(1 / score - 1);
}

// Wins, draws and losses of A, its score, the Elo difference with its 95% interval (from the
// spread of the game scores), and the faults of each side.
function summarize(results) {
  const scored = results.filter((r) => r.aScore !== null);
  const w = scored.filter((r) => r.aScore === 1).length;
  const d = scored.filter((r) => r.aScore === 0.5).length;
  const l = scored.filter((r) => r.aScore === 0).length;
  const n = scored.length;
  const score = n ? (w + d / 2) / n : 0;
  const dev = n ? Math.sqrt(scored.reduce((s, r) => s + (r.aScore - score) ** 2, 0) / n) / Math.sqrt(n) : 0;
  return {
    games: results.length, aWins: w, draws: d, aLosses: l, score,
    elo: elo(score), eloLow: elo(score - 1.96 * dev), eloHigh: elo(score + 1.96 * dev),
    illegal: results.filter((r) => r.reason === 'illegal' && r.faultBy === 'A').length,
    timeLosses: results.filter((r) => r.reason === 'time' && r.faultBy === 'A').length,
    crashes: results.filter((r) => r.fault && r.faultBy === 'A' && r.reason !== 'illegal' && r.reason !== 'time').length,
    opponentFaults: results.filter((r) => r.fault && r.faultBy === 'B').length,
  };
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const random = makeRandom(args.seed);
  const games = schedule(args, random);
  const results = [];
  let next = 0;
  async function worker() {
    while (next < games.length) {
      const i = next++;
      const ponders = random() < args.aPonder;
      const r = await playGame(args, games[i], ponders, i + 1);
      r.aPondered = ponders;
      results.push(r);
      console.log(`game ${r.index}: A ${r.aWhite ? 'white' : 'black'}${ponders ? ' (ponder)' : ''} ${r.result} ` +
        `(${r.reason || r.fault}) ${r.moves.length} plies${r.fault ? ` FAULT: ${r.fault}` : ''}`);
    }
  }
  await Promise.all(Array.from({ length: Math.max(1, args.concurrency) }, worker));
  results.sort((x, y) => x.index - y.index);
  const summary = { ...summarize(results), seed: args.seed };
  const { aWins: w, draws: d, aLosses: l, score } = summary;
  console.log(`A: ${args.a} ${args.aOpts.join(' ')}\nB: ${args.b} ${args.bOpts.join(' ')}`);
  if (args.movetime) {
    const longest = (s) => Math.max(0, ...results.map((r) => (r.longestMs || {})[s] || 0));
    console.log(`movetime ${args.movetime} ms: longest search A ${longest('A')} ms, B ${longest('B')} ms`);
  }
  console.log(`+${w} =${d} -${l} score ${(100 * score).toFixed(1)}% Elo ${summary.elo.toFixed(0)} ` +
    `[${summary.eloLow.toFixed(0)}, ${summary.eloHigh.toFixed(0)}] illegal ${summary.illegal} ` +
    `time losses ${summary.timeLosses} crashes ${summary.crashes} (all of A); faults of B ${summary.opponentFaults} ` +
    `(seed ${args.seed})`);
  if (args.json) fs.writeFileSync(args.json, JSON.stringify({ summary, results }, null, 1));
  process.exit(summary.illegal || summary.crashes || summary.timeLosses ? 1 : 0);
}

// Run as a program it plays the match; required, it lends its summary to other tools.
if (require.main === module) main().catch((err) => { console.error(err); process.exit(2); });
module.exports = { summarize, elo };
