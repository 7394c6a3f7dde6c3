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
// (Other tools may give playMoves a fixed node count per search instead of a clock: tc.nodes.)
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

// A fault of an engine rather than of this tool: kind is 'crash' (the process ended), 'hang' (no
// answer in time) or 'protocol' (an answer the client cannot read); side names the engine.
function engineFault(kind, side, message) {
  return Object.assign(new Error(message), { kind, side });
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function alive(engine) {
  return engine.proc.exitCode === null && engine.proc.signalCode === null;
}

// Waits for an engine's answer (a promise of node-uci) for at most `ms`. An engine that exits
// meanwhile is a crash; one that stays silent is a hang, unless the line the client waits for did
// come in a form it does not read (seen in the transcript since `mark`), which is a protocol fault.
async function engineAnswer(engine, promise, ms, what, mark = transcriptMark(engine)) {
  promise.catch(() => {});
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => {
      if (!alive(engine)) return;  // the exit below tells it
      const seen = engine.transcript.slice(Math.max(0, mark - engine.dropped)).filter((t) => t.dir === '<' && /^(bestmove|readyok|uciok)\b/.test(t.line));
      reject(seen.length ? engineFault('protocol', engine.name, `${what}: answered "${seen[0].line}", which the client did not take`)
        : engineFault('hang', engine.name, `${what}: no answer in ${Math.round(ms)} ms`));
    }, ms);
  });
  const exited = engine.exitStatus.then(({ code, signal, error }) => {
    const how = error ? `could not run (${error})` : `ended with status ${code}${signal ? ` (signal ${signal})` : ''}`;
    throw engineFault('crash', engine.name, `${what}: the engine ${how}`);
  });
  try {
    return await Promise.race([promise.catch(() => exited), timeout, exited]);
  } finally {
    clearTimeout(timer);
  }
}

// Starts an engine through node-uci. Every line it is sent ('>') or prints ('<', '!' on standard
// error) goes into engine.transcript (the last `keepLines`), for fault reports; engine.setup keeps
// every command other than position and go, to replay the engine's state.
async function startEngine(file, opts, ponder, { name = file, keepLines = 200, handshakeMs = 10000 } = {}) {
  const engine = new Engine(file);
  Object.assign(engine, { name, transcript: [], dropped: 0, setup: [], began: performance.now() });
  const note = (dir, line) => {
    engine.transcript.push({ ms: Math.round(performance.now() - engine.began), dir, line });
    if (engine.transcript.length > keepLines) { engine.transcript.shift(); engine.dropped++; }
  };
  const write = engine.write.bind(engine);
  engine.write = (command) => {
    note('>', command);
    if (!/^(position|go|ponderhit|stop|isready)\b/.test(command)) engine.setup.push(command);
    write(command);
  };
  let exitSeen;
  engine.exitStatus = new Promise((resolve) => { exitSeen = resolve; });
  const listen = (stream, dir) => {
    let partial = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      const lines = (partial + chunk).split('\n');
      partial = lines.pop();
      for (const line of lines) note(dir, line.replace(/\r$/, ''));
    });
  };
  const init = engine.init();  // spawns the process at once
  engine.proc.stdin.on('error', () => {});  // writing to a dead engine: its exit tells the story
  engine.proc.once('exit', (code, signal) => exitSeen({ code, signal }));
  engine.proc.once('error', (err) => exitSeen({ code: null, signal: null, error: err.message }));
  listen(engine.proc.stdout, '<');
  listen(engine.proc.stderr, '!');
  try {
    await engineAnswer(engine, init, handshakeMs, `${name}: uci`);
    for (const o of opts) {
      const eq = o.indexOf('=');
      await engineAnswer(engine, engine.setoption(o.slice(0, eq), o.slice(eq + 1)), 60000, `${name}: setoption ${o}`);
    }
    if (ponder) await engineAnswer(engine, engine.setoption('Ponder', 'true'), 60000, `${name}: setoption Ponder`);
  } catch (err) {
    // An engine that fails to start is not left running; the error carries it for its transcript.
    if (alive(engine)) engine.proc.kill('SIGKILL');
    throw Object.assign(err, { engine });
  }
  return engine;
}

// Where an engine's transcript stands now, counting the lines already dropped.
function transcriptMark(engine) {
  return engine.transcript.length + engine.dropped;
}

// The last `count` lines of an engine's transcript, as text ("  1234 ms > go wtime ...").
function transcriptTail(engine, count) {
  return engine.transcript.slice(-count).map((t) => `${String(t.ms).padStart(8)} ms ${t.dir} ${t.line}`);
}

function legalUci(chess, uci) {
  if (!/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(uci || '')) return null;
  try {
    return chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
  } catch (err) {
    return null;
  }
}

// The score of a search's last "info" line that has one, as the engine gave it (from the side to
// move): { cp } or { mate }, with its depth; null when no line carried a score.
function lastScore(info) {
  for (let i = info.length - 1; i >= 0; i--) {
    const s = info[i].score;
    if (s && (s.unit === 'cp' || s.unit === 'mate')) return { [s.unit]: s.value, depth: info[i].depth };
  }
  return null;
}

function positionArgs(fen) { return fen === 'startpos' ? 'startpos' : fen; }

function clockLimits(clock, tc, extra = {}) {
  return { wtime: Math.max(0, Math.floor(clock.w)), btime: Math.max(0, Math.floor(clock.b)), winc: tc.incMs, binc: tc.incMs, ...extra };
}

// Plays one game between two running engines, sides = { w: { name, engine, ponder }, b: ... },
// from game.fen, with tc = { baseMs, incMs, movetime, margin, maxPlies, graceMs }. A side with
// `ponder` thinks on the move it expects during the other side's turn ("go ponder", then
// "ponderhit" or "stop"). Returns { moves, result, reason, fault, faultKind, faultBy, ... };
// faultKind is 'time', 'illegal', or an engine fault's kind (the game is then unfinished, '*').
async function playMoves(sides, game, tc) {
  const out = { moves: [], result: null, reason: null, fault: null, faultKind: null, faultBy: null,
    longestMs: {}, lowestClockMs: {}, ponder: { hits: 0, misses: 0 }, multipv: {}, scores: [] };
  const chess = game.fen === 'startpos' ? new Chess() : new Chess(game.fen);
  const clock = { w: tc.baseMs, b: tc.baseMs };
  const moves = out.moves;
  const graceMs = tc.graceMs === undefined ? 10000 : tc.graceMs;
  let pending = null;  // a ponder search of one side: { side, guess, promise, mark }
  // A wait for "bestmove": a hang there is a search that never answered.
  const searchAnswer = (side, promise, ms, what, mark) => engineAnswer(side.engine, promise, ms, what, mark)
    .catch((err) => { throw Object.assign(err, { noBestmove: err.kind === 'hang' }); });
  const stopPonder = async (p, what) => {
    const side = sides[p.side];
    side.engine.write('stop');
    const discarded = await searchAnswer(side, p.promise, graceMs, `${side.name}: ${what}`, p.mark);
    if (!discarded.bestmove) throw engineFault('protocol', side.name, `${side.name}: ${what} ended without a move`);
  };
  try {
    while (!chess.isGameOver() && moves.length < tc.maxPlies) {
      const turn = chess.turn();
      const side = sides[turn];
      // tc.nodes: a fixed node count per search, one number or one per colour ({ w, b }).
      const nodes = tc.nodes && (typeof tc.nodes === 'object' ? tc.nodes[turn] : tc.nodes);
      const limits = nodes ? { nodes } : tc.movetime ? { movetime: tc.movetime } : clockLimits(clock, tc);
      let started;
      let result;
      const watchdog = (tc.movetime || Math.max(0, clock[turn])) + graceMs;
      if (pending && pending.side === turn && pending.guess === moves[moves.length - 1]) {
        // Raw "ponderhit" without the client's "isready": its reader only looks at the last line
        // of each chunk, so a "readyok" arriving with the "bestmove" would hide the "bestmove".
        started = performance.now();
        side.engine.write('ponderhit');
        result = await searchAnswer(side, pending.promise, watchdog, `${side.name}: ponderhit without bestmove`, pending.mark);
        out.ponder.hits++;
      } else {
        if (pending && pending.side === turn) {
          await stopPonder(pending, 'stop of a ponder search');
          out.ponder.misses++;
        }
        await engineAnswer(side.engine, side.engine.position(positionArgs(game.fen), moves), graceMs, `${side.name}: position`);
        const mark = transcriptMark(side.engine);
        started = performance.now();
        result = await searchAnswer(side, side.engine.go(limits), watchdog, `${side.name}: go without bestmove`, mark);
      }
      if (pending && pending.side === turn) pending = null;
      const elapsed = performance.now() - started;
      out.longestMs[side.name] = Math.max(out.longestMs[side.name] || 0, Math.round(elapsed));
      for (const info of result.info) {
        if (info.multipv) out.multipv[side.name] = Math.max(out.multipv[side.name] || 1, info.multipv);
      }
      out.scores.push(lastScore(result.info));
      const before = clock[turn];
      if (!tc.movetime && !nodes) clock[turn] -= elapsed;
      out.lowestClockMs[side.name] = Math.min(out.lowestClockMs[side.name] ?? Infinity, Math.round(clock[turn]));
      if (clock[turn] + tc.margin < 0) {
        Object.assign(out, { fault: `time loss by ${side.name}: ${Math.round(elapsed)} ms used with ${Math.round(before)} ms ` +
          `on the clock (${Math.round(-clock[turn])} ms over, margin ${tc.margin} ms)`, faultKind: 'time', faultBy: side.name,
        result: turn === 'w' ? '0-1' : '1-0', reason: 'time',
        timeLoss: { clockMs: Math.round(before), elapsedMs: Math.round(elapsed), overMs: Math.round(-clock[turn]), ply: moves.length + 1 } });
        break;
      }
      clock[turn] += tc.incMs;
      const played = legalUci(chess, result.bestmove);
      if (!played) {
        Object.assign(out, { fault: `illegal move ${result.bestmove} by ${side.name} after ${moves.join(' ')}`,
          faultKind: 'illegal', faultBy: side.name, result: turn === 'w' ? '0-1' : '1-0', reason: 'illegal' });
        break;
      }
      moves.push(result.bestmove);
      if (side.ponder && result.ponder && !chess.isGameOver() && !tc.movetime) {
        const guess = result.ponder;
        if (legalUci(new Chess(chess.fen()), guess)) {
          await engineAnswer(side.engine, side.engine.position(positionArgs(game.fen), [...moves, guess]), graceMs, `${side.name}: position`);
          const mark = transcriptMark(side.engine);
          pending = { side: turn, guess, mark, promise: side.engine.go(clockLimits(clock, tc, { ponder: true })) };
          pending.promise.catch(() => {});
        } else {
          out.badPonder = out.badPonder || `${side.name} gave the illegal ponder move ${guess} after ${moves.join(' ')}`;
        }
      }
    }
    if (!out.result) {
      if (chess.isCheckmate()) { out.result = chess.turn() === 'w' ? '0-1' : '1-0'; out.reason = 'mate'; }
      else if (chess.isGameOver()) { out.result = '1/2-1/2'; out.reason = 'draw rule'; }
      else { out.result = '1/2-1/2'; out.reason = 'adjudicated at ply cap'; }
    }
    if (pending) await stopPonder(pending, 'final ponder stop');
  } catch (err) {
    if (!err.kind) throw err;  // a fault of this tool, not of an engine
    Object.assign(out, { fault: err.message, faultKind: err.kind, faultBy: err.side, noBestmove: !!err.noBestmove,
      result: '*', reason: err.kind });
    const other = pending && sides[pending.side];
    if (other && other.name !== err.side && alive(other.engine)) {
      try { await stopPonder(pending, 'stop of a ponder search after the other side\'s fault'); } catch (e) { out.secondFault = e.message; }
    }
  }
  out.fen = chess.fen();
  return out;
}

// Plays one game of the match: starts both engines, plays, quits them; returns the record with
// `aScore` (1, 0.5 or 0 for engine A, null for an unfinished game).
async function playGame(args, game, aPonders, index) {
  const aColor = game.aWhite ? 'w' : 'b';
  const bColor = game.aWhite ? 'b' : 'w';
  let out = { index, fen: game.fen, aWhite: game.aWhite, moves: [], fault: null, longestMs: { A: 0, B: 0 } };
  const engines = [];
  try {
    const sides = {};
    sides[aColor] = { name: 'A', engine: await startEngine(args.a, args.aOpts, aPonders, { name: 'A' }), ponder: aPonders };
    engines.push(sides[aColor].engine);
    sides[bColor] = { name: 'B', engine: await startEngine(args.b, args.bOpts, false, { name: 'B' }), ponder: false };
    engines.push(sides[bColor].engine);
    for (const e of engines) await engineAnswer(e, e.ucinewgame(), 60000, `${e.name}: ucinewgame`);
    const played = await playMoves(sides, game, { baseMs: args.baseMs, incMs: args.incMs, movetime: args.movetime,
      margin: args.margin, maxPlies: args.maxPlies, graceMs: 10000 });
    out = { ...out, ...played, longestMs: { ...out.longestMs, ...played.longestMs }, fen: game.fen };
    if (out.fault && out.faultKind !== 'time' && out.faultKind !== 'illegal') throw engineFault(out.faultKind, out.faultBy, out.fault);
    for (const e of engines) {
      e.write('quit');
      const st = await withTimeout(e.exitStatus, 10000, `${e.name}: quit`);
      if (st.code !== 0) {
        out.fault = `${e.name} exited with ${st.code} ${st.signal || ''}`;
        out.faultBy = e.name;
      }
    }
  } catch (err) {
    out.fault = `crash or hang: ${err.message}`;
    out.faultBy = err.side || 'A';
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

// Run as a program it plays the match; required, it lends its game and summary functions to
// other tools (the calibration and the soak runner).
module.exports = { fenOfLine, openingSource, lastScore, engineFault, withTimeout, alive, engineAnswer, startEngine, transcriptMark, transcriptTail, legalUci,
  positionArgs, playMoves, playGame, summarize, elo };

if (require.main === module) main().catch((err) => { console.error(err); process.exit(2); });
