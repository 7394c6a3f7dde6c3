// tools/soak.js: a long soak of tarsel through the match runner of tools/match.js (node-uci drives
// the processes, chess.js judges the moves). Plays many fast games whose set-ups are drawn from a
// seeded mix, so that every combination a GUI may throw at the engine is met sooner or later:
//   - both builds (tarsel and tarsel-popcnt), drawn per side;
//   - Threads 1 or 2, MultiPV 2 or 3, "Use MCTS" on one side, pondering on one side;
//   - engine processes kept from game to game (as a GUI keeps them), with "setoption" of Threads,
//     MultiPV, "Use MCTS" or Ponder when the next game wants other values, and between some games
//     a change of Hash, the "Clear Hash" button or a change of Threads, each followed by
//     "ucinewgame" and "isready";
//   - in a share of games Debian's stockfish as the opponent;
//   - openings from an EPD file, colours drawn at random.
// A search that does not answer within its clock plus a grace period is a hang: a watchdog kills
// the engine, the game is recorded as hung and the next game starts a new process. Every fault
// (crash, illegal move, hang, time loss, unreadable answer, bad exit status on "quit") is kept with
// the set-up, the position and the last UCI lines of the engines, in the --json file: its
// "setup" lines (every command the process had had, other than position and go) and the last
// "position" and "go" of its "uci" lines replay the fault on a new process.
//
//   node tools/soak.js [--games 1000] [--tc 2+0.02] [--concurrency 1] [--seed S] [--json OUT]
//        [--engine build/tarsel] [--popcnt build/tarsel-popcnt] [--stockfish /usr/games/stockfish]
//        [--openings FILE.epd (the shared UHO_4060_v4.epd)] [--overhead 50] [--opponent-overhead 100] [--margin 0] [--grace 10000] [--hash 16]
//        [--max-plies 400] [--mix name=rate,...] [--cover] [--only N,...] [--log-lines 60] [--quiet]
//
// --mix sets the rates of the draws (defaults in DefaultMix below): popcnt, threads2 and multipv
// per tarsel side, ponder, mcts, between (a Hash, Clear Hash or Threads change on a kept process)
// and stockfish per game; e.g. --mix stockfish=0.2,mcts=0. --help prints this text.
// Games go round-robin to the C lanes (game i to lane i mod C), and each lane's set-ups are drawn
// in order from the seed, so a run is repeated exactly with its seed (up to the timing of the
// searches). --cover forces each set-up kind into one of the first games, for short runs. --only
// plays only the games of those numbers, with the same set-ups (given the same --games, --seed,
// --concurrency, --cover and --mix), on new processes; a fault's "replay" lines in the JSON file
// give its search to a new process by hand (the lines up to "ucinewgame", then the rest).
// --overhead is tarsel's "Overhead ms" (its default, 50): the engine takes it off every move's
// share of the clock, so at 2+0.02 a larger value leaves it a few milliseconds a move.
// --margin is how far below zero a clock may fall before the game counts as lost on time.
// Exit status: 0 without faults, 3 when the only faults were time losses, 1 otherwise, 2 when the
// tool itself failed.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { performance } = require('perf_hooks');
const match = require('./match');
const { makeRandom } = require(path.join(__dirname, '..', 'tests', 'games', 'seeded_random'));

const Root = path.join(__dirname, '..');

// How long a command other than a search may go unanswered ("uci", "setoption", "ucinewgame" with
// "isready"), whatever --grace says: starting a process or sizing a table may be slow under load.
const CommandMs = 10000;

// The kinds of set-up, in the order --cover forces them (those that need a reused process last).
const Kinds = ['popcnt', 'threads2', 'ponder', 'multipv', 'mcts', 'stockfish', 'hash', 'clear-hash', 'threads-change'];

// How often each draw comes out: per tarsel side for popcnt, threads2 and multipv, per game for
// the rest; "between" is the share of games with a Hash, Clear Hash or Threads change on a
// reused process.
const DefaultMix = { popcnt: 0.5, threads2: 0.25, multipv: 0.1, ponder: 0.2, mcts: 0.1, between: 0.2, stockfish: 0.1 };

function defaultOpenings() {
  for (const dir of [path.join(Root, '..', 'shared', 'data'), '/work/shared/data']) {
    const file = path.join(dir, 'openings', 'UHO_4060_v4.epd');
    if (fs.existsSync(file)) return file;
  }
  return null;
}

function parseArgs(argv) {
  const a = { games: 1000, tc: '2+0.02', concurrency: 1, seed: Date.now() % 0x7fffffff, json: null,
    engine: path.join(Root, 'build', 'tarsel'), popcnt: path.join(Root, 'build', 'tarsel-popcnt'),
    stockfish: '/usr/games/stockfish', openings: defaultOpenings(), overhead: 50, opponentOverhead: 100, margin: 0, grace: 10000,
    hash: 16, maxPlies: 400, mix: { ...DefaultMix }, cover: false, logLines: 60, quiet: false, only: null };
  const numbers = { '--games': 'games', '--concurrency': 'concurrency', '--seed': 'seed', '--overhead': 'overhead',
    '--opponent-overhead': 'opponentOverhead',
    '--margin': 'margin', '--grace': 'grace', '--hash': 'hash', '--max-plies': 'maxPlies', '--log-lines': 'logLines' };
  const strings = { '--tc': 'tc', '--json': 'json', '--engine': 'engine', '--popcnt': 'popcnt',
    '--stockfish': 'stockfish', '--openings': 'openings' };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    if (flag === '--help') {
      const text = fs.readFileSync(__filename, 'utf8').split('\n');
      console.log(text.slice(0, text.findIndex((l) => !l.startsWith('//'))).map((l) => l.slice(3)).join('\n'));
      process.exit(0);
    } else if (flag === '--cover') a.cover = true;
    else if (flag === '--quiet') a.quiet = true;
    else if (flag === '--mix') {
      for (const item of String(argv[++i]).split(',')) {
        const [name, rate] = item.split('=');
        if (!(name in DefaultMix) || !(Number(rate) >= 0 && Number(rate) <= 1)) {
          throw new Error(`--mix: "${item}" is not one of ${Object.keys(DefaultMix).join(', ')} with a rate from 0 to 1`);
        }
        a.mix[name] = Number(rate);
      }
    } else if (flag === '--only') {
      a.only = String(argv[++i]).split(',').map(Number);
      if (!a.only.every((n) => Number.isInteger(n) && n > 0)) throw new Error('--only needs game numbers, e.g. --only 17,204');
    } else if (numbers[flag]) {
      a[numbers[flag]] = Number(argv[++i]);
      if (!Number.isFinite(a[numbers[flag]])) throw new Error(`${flag} needs a number`);
    } else if (strings[flag]) a[strings[flag]] = argv[++i];
    else throw new Error(`unknown argument ${flag} (see the head of tools/soak.js)`);
  }
  const [base, inc] = a.tc.split('+').map(Number);
  if (!(base > 0) || !(inc >= 0 || inc === undefined)) throw new Error(`--tc ${a.tc}: expected BASE+INC in seconds`);
  a.baseMs = base * 1000;
  a.incMs = (inc || 0) * 1000;
  a.concurrency = Math.max(1, Math.floor(a.concurrency));
  return a;
}

// ---------------------------------------------------------------------------------------------
// The schedule: every game's set-up, drawn up front.

function readOpenings(file) {
  if (!file) return null;
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  return { file, lines };
}

function drawOpening(openings, random) {
  if (!openings) return { line: null, fen: 'startpos' };
  for (;;) {
    const index = Math.floor(random() * openings.lines.length);
    const fen = match.fenOfLine(openings.lines[index] || '');
    if (fen) return { line: index + 1, fen };
  }
}

// The set-up of one game: seats[0] and seats[1], each { program, threads, multipv, mcts, ponder,
// hash, change }, where change (on at most one seat) is the "setoption" sent to its running
// process before the game: { kind: 'hash', from, to } | { kind: 'clear-hash' } |
// { kind: 'threads-change', from, to }. `lanes` holds each lane's seats as the last game left them.
function drawGame(args, index, lanes, openings, random) {
  const lane = index % args.concurrency;
  const previous = lanes[lane];
  const forced = args.cover && index < Kinds.length ? Kinds[index] : null;
  // Every draw is made whatever is forced, so that --cover changes only what it forces.
  const chance = (kind, rate) => { const r = random(); return forced === kind || r < rate; };
  const pick = (list) => list[Math.floor(random() * list.length)];

  const stockfish = chance('stockfish', args.mix.stockfish);
  const seats = [0, 1].map((s) => {
    const onSeat0 = (kind) => forced === kind && s === 0;
    const popcnt = random() < args.mix.popcnt || onSeat0('popcnt');
    const threads = random() < args.mix.threads2 || onSeat0('threads2') ? 2 : 1;
    const multipvDraw = random();
    const multipvWidth = 2 + Math.floor(random() * 2);
    const multipv = multipvDraw < args.mix.multipv || onSeat0('multipv') ? multipvWidth : 1;
    if (s === 1 && stockfish) return { program: 'stockfish', threads: 1, multipv: 1, mcts: false, ponder: false, hash: 16, change: null };
    return { program: popcnt ? 'popcnt' : 'tarsel', threads, multipv, mcts: false, ponder: false, hash: args.hash, change: null };
  });
  const tarselSeats = stockfish ? [0] : [0, 1];
  const mcts = chance('mcts', args.mix.mcts);
  const mctsSeat = pick(tarselSeats);
  if (mcts) seats[mctsSeat].mcts = true;
  const ponder = chance('ponder', args.mix.ponder);
  const ponderSeat = pick(tarselSeats);
  if (ponder) seats[ponderSeat].ponder = true;

  const changeKind = ['hash', 'clear-hash', 'threads-change'].includes(forced) ? forced : null;
  const betweenDraw = random();
  const kindDraw = pick(['hash', 'clear-hash', 'threads-change']);
  const seatDraw = random();
  const hashDraw = 1 + Math.floor(random() * 64);
  if (changeKind || betweenDraw < args.mix.between) {
    const kind = changeKind || kindDraw;
    // A seat whose process lives on from the lane's last game, when there is one.
    const reusable = tarselSeats.filter((s) => previous[s] && previous[s].program !== 'stockfish');
    const candidates = reusable.length ? reusable : tarselSeats;
    const s = candidates[Math.floor(seatDraw * candidates.length)];
    const seat = seats[s];
    const before = previous[s] && previous[s].program !== 'stockfish' ? previous[s] : null;
    if (before) seat.program = before.program;
    const hashBefore = before ? before.hash : args.hash;
    if (kind === 'hash') {
      let to = hashDraw;
      if (to === hashBefore) to = to === 64 ? 1 : to + 1;
      seat.change = { kind, from: hashBefore, to };
      seat.hash = to;
    } else if (kind === 'threads-change') {
      const from = before ? before.threads : 1;
      seat.change = { kind, from, to: 3 - from };
      seat.threads = 3 - from;
    } else {
      seat.change = { kind };
    }
  }
  // A process kept from the last game keeps its Hash unless it is changed.
  for (const s of [0, 1]) {
    const before = previous[s];
    if (before && before.program === seats[s].program && !(seats[s].change && seats[s].change.kind === 'hash')) {
      seats[s].hash = before.hash;
    }
  }
  const opening = drawOpening(openings, random);
  const seat0White = random() < 0.5;
  lanes[lane] = seats.map((st) => ({ program: st.program, threads: st.threads, hash: st.hash }));
  return { index: index + 1, lane, opening, seat0White, seats };
}

function drawSchedule(args, openings) {
  const random = makeRandom(args.seed);
  const lanes = Array.from({ length: args.concurrency }, () => [null, null]);
  return Array.from({ length: args.games }, (_, i) => drawGame(args, i, lanes, openings, random));
}

// The categories a game counts in: its set-up kinds, or "plain".
function categoriesOf(setup) {
  const cats = new Set();
  for (const st of setup.seats) {
    if (st.program === 'popcnt') cats.add('popcnt');
    if (st.program === 'stockfish') cats.add('stockfish');
    if (st.threads === 2) cats.add('threads2');
    if (st.multipv > 1) cats.add('multipv');
    if (st.mcts) cats.add('mcts');
    if (st.ponder) cats.add('ponder');
    if (st.change) cats.add(st.change.kind);
  }
  return cats.size ? Kinds.filter((k) => cats.has(k)) : ['plain'];
}

function describeSeat(st) {
  const extras = [st.threads === 2 ? 'T2' : '', st.multipv > 1 ? `mpv${st.multipv}` : '', st.mcts ? 'mcts' : '',
    st.ponder ? 'ponder' : '', st.change ? (st.change.kind === 'clear-hash' ? 'clear-hash' : `${st.change.kind} ${st.change.from}->${st.change.to}`) : '']
    .filter(Boolean);
  return `${st.program}${extras.length ? `(${extras.join(',')})` : ''}`;
}

// ---------------------------------------------------------------------------------------------
// Engine processes: two seats per lane, each holding a process across games while its program
// stays the same.

let processSerial = 0;
const liveEngines = new Set();

function programPath(args, program) {
  return { tarsel: args.engine, popcnt: args.popcnt, stockfish: args.stockfish }[program];
}

// The options a seat's engine should have for a game, in the order they are sent.
function optionsFor(args, st) {
  if (st.program === 'stockfish') {
    return { Threads: 1, Hash: 16, 'Move Overhead': args.opponentOverhead, Ponder: false };
  }
  return { Threads: st.threads, Hash: st.hash, 'Overhead ms': args.overhead, OwnBook: false, MultiPV: st.multipv,
    'Use MCTS': st.mcts, Ponder: st.ponder };
}

// The options a new process starts with when the game wants a change: the values before it, so
// that the change is still sent to a running engine.
function startOptionsFor(args, st) {
  const options = optionsFor(args, st);
  if (st.change && st.change.kind === 'hash') options.Hash = st.change.from;
  if (st.change && st.change.kind === 'threads-change') options.Threads = st.change.from;
  return options;
}

// A fault for the JSON file: what happened, to which program and process, and the last UCI lines
// of that engine ('>' sent, '<' printed, '!' standard error) and of its opponent. `setup` holds
// the commands the process got since it started, other than position and go, so that its state
// can be rebuilt.
function faultRecord(args, err, program, engine, opponent, extra = {}) {
  const record = { kind: err.kind, program, engine: engine ? engine.name : err.side,
    pid: engine ? engine.proc.pid : null, message: err.message, ...extra };
  if (err.noBestmove) record.noBestmove = true;
  if (engine) {
    record.uci = match.transcriptTail(engine, args.logLines);
    const { setup } = engine;
    record.setup = setup.length > 100 ? [...setup.slice(0, 20), `(${setup.length - 100} lines left out)`, ...setup.slice(-80)] : setup.slice();
    record.replay = replayLines(engine);
  }
  if (opponent) record.opponentUci = match.transcriptTail(opponent, Math.min(20, args.logLines));
  return record;
}

// The commands that bring a new process to the faulty search: "uci", the latest value of every
// option it was given, a new game, then the last "position" and what followed it.
function replayLines(engine) {
  const latest = new Map();
  for (const command of engine.setup) {
    const option = /^setoption name (.+?)(?: value .*)?$/.exec(command);
    if (option && option[1] !== 'Clear Hash') latest.set(option[1], command);
  }
  const sent = engine.transcript.filter((t) => t.dir === '>' && t.line !== 'isready').map((t) => t.line);
  const at = sent.map((l) => l.startsWith('position')).lastIndexOf(true);
  return ['uci', ...latest.values(), 'isready', 'ucinewgame', ...(at >= 0 ? sent.slice(at) : [])];
}

function killEngine(seat) {
  if (seat && match.alive(seat.engine)) seat.engine.proc.kill('SIGKILL');
  if (seat) liveEngines.delete(seat);
}

// Kills a faulty engine (when it still runs) and waits for the end of its process; returns
// { killed, exit: { code, signal } }.
async function endProcess(seat) {
  const killed = match.alive(seat.engine);
  killEngine(seat);
  try {
    const { code, signal } = await match.withTimeout(seat.engine.exitStatus, 5000, `${seat.engine.name}: kill`);
    return { killed, exit: { code, signal } };
  } catch (err) {
    return { killed, exit: null };
  }
}

// Ends a seat's process with "quit"; a non-zero status or no exit is a fault of the last game the
// process played, and so is a process that ended by itself while it waited for its next game.
async function retire(args, seat, ctx) {
  if (!seat) return;
  liveEngines.delete(seat);
  const { engine } = seat;
  const status = ({ code, signal }) => `status ${code}${signal ? ` (signal ${signal})` : ''}`;
  let fault = null;
  let when = 'quit';
  if (!match.alive(engine)) {
    when = 'between games';
    fault = match.engineFault('crash', engine.name, `${engine.name}: the process ended between games with ${status(await engine.exitStatus)}`);
  } else {
    engine.write('quit');
    try {
      const st = await match.withTimeout(engine.exitStatus, 10000, `${engine.name}: quit`);
      if (st.code !== 0) fault = match.engineFault('crash', engine.name, `${engine.name}: "quit" ended the process with ${status(st)}`);
    } catch (err) {
      fault = match.engineFault('hang', engine.name, `${engine.name}: still running 10 s after "quit"; killed`);
      engine.proc.kill('SIGKILL');
    }
  }
  if (fault && seat.lastRecord) {
    seat.lastRecord.faults.push(faultRecord(args, fault, seat.program, engine, null, { when }));
    ctx.log(`  game ${seat.lastRecord.index}: FAULT (${when}) ${fault.message}`);
  }
}

// Makes the seat's process ready for the game: reuses it when the program is the same, sends the
// options that differ and the change, then "ucinewgame" and "isready". Returns the seat.
async function prepareSeat(args, seats, s, st, rec) {
  let seat = seats[s];
  const info = rec.seats[s];
  if (seat && (seat.program !== st.program || !match.alive(seat.engine))) {
    await retire(args, seat, rec.ctx);
    seats[s] = seat = null;
  }
  if (!seat) {
    processSerial += 1;
    const name = `${st.program}#${processSerial}`;
    const opts = Object.entries(startOptionsFor(args, st)).map(([k, v]) => `${k}=${v}`);
    seat = { program: st.program, options: startOptionsFor(args, st), games: 0, lastRecord: null };
    info.engine = name;
    seat.engine = await match.startEngine(programPath(args, st.program), opts, false,
      { name, keepLines: Math.max(200, args.logLines), handshakeMs: Math.max(args.grace, CommandMs) });
    seats[s] = seat;
    liveEngines.add(seat);
    info.reused = false;
  } else {
    info.engine = seat.engine.name;
    info.reused = true;
  }
  info.pid = seat.engine.proc.pid;
  info.gamesBefore = seat.games;
  info.sent = [];
  const { engine } = seat;
  for (const [name, value] of Object.entries(optionsFor(args, st))) {
    if (seat.options[name] === value) continue;
    info.sent.push(`setoption name ${name} value ${value}`);
    await match.engineAnswer(engine, engine.setoption(name, value), Math.max(args.grace, CommandMs), `${engine.name}: setoption ${name}`);
    seat.options[name] = value;
  }
  if (st.change && st.change.kind === 'clear-hash') {
    info.sent.push('setoption name Clear Hash');
    await match.engineAnswer(engine, engine.setoption('Clear Hash'), Math.max(args.grace, CommandMs), `${engine.name}: setoption Clear Hash`);
  }
  await match.engineAnswer(engine, engine.ucinewgame(), Math.max(args.grace, CommandMs), `${engine.name}: ucinewgame and isready`);
  return seat;
}

// ---------------------------------------------------------------------------------------------
// One game

async function runGame(args, ctx, seats, setup) {
  const started = performance.now();
  const rec = { index: setup.index, lane: setup.lane, categories: categoriesOf(setup), opening: setup.opening,
    seat0White: setup.seat0White, seats: setup.seats.map((st) => ({ ...st })), result: null, reason: null,
    plies: 0, moves: [], faults: [], notes: [], load: os.loadavg()[0] };
  Object.defineProperty(rec, 'ctx', { value: ctx, enumerable: false });
  const live = [null, null];
  let s = 0;
  try {
    for (s = 0; s < 2; s++) live[s] = await prepareSeat(args, seats, s, setup.seats[s], rec);
  } catch (err) {
    if (!err.kind) throw err;
    // A process that failed to start comes with the error; one that failed later is the seat's.
    const engine = err.engine || (seats[s] && seats[s].engine);
    rec.faults.push(faultRecord(args, err, setup.seats[s].program, engine, null, { when: 'before the game' }));
    if (engine && match.alive(engine)) engine.proc.kill('SIGKILL');
    if (seats[s]) liveEngines.delete(seats[s]);
    seats[s] = null;
    Object.assign(rec, { result: '*', reason: `set-up ${err.kind}` });
    rec.seconds = (performance.now() - started) / 1000;
    return rec;
  }
  const sides = {};
  const colours = setup.seat0White ? ['w', 'b'] : ['b', 'w'];
  for (const s of [0, 1]) {
    sides[colours[s]] = { name: live[s].engine.name, engine: live[s].engine, ponder: setup.seats[s].ponder };
    rec.seats[s].colour = colours[s] === 'w' ? 'white' : 'black';
  }
  const played = await match.playMoves(sides, setup.opening, { baseMs: args.baseMs, incMs: args.incMs, movetime: 0,
    margin: args.margin, maxPlies: args.maxPlies, graceMs: args.grace });
  Object.assign(rec, { result: played.result, reason: played.reason, plies: played.moves.length, moves: played.moves,
    ponder: played.ponder, lowestClockMs: played.lowestClockMs, longestMs: played.longestMs, multipv: played.multipv });
  for (const s of [0, 1]) { live[s].games += 1; live[s].lastRecord = rec; }
  if (played.faultKind) {
    const s = live[0].engine.name === played.faultBy ? 0 : 1;
    const extra = { ply: played.moves.length + 1, position: { fen: setup.opening.fen, moves: played.moves } };
    if (played.timeLoss) Object.assign(extra, played.timeLoss, { margin: args.margin, overhead: args.overhead, load: os.loadavg()[0] });
    rec.faults.push(faultRecord(args, { kind: played.faultKind, side: played.faultBy, message: played.fault,
      noBestmove: played.noBestmove }, live[s].program, live[s].engine, live[1 - s].engine, extra));
    if (!['time', 'illegal'].includes(played.faultKind)) {
      // The process cannot be trusted for another game: a hung one is killed, and the next game
      // of this seat starts a new process.
      Object.assign(rec.faults[rec.faults.length - 1], await endProcess(live[s]));
      seats[s] = null;
    }
  }
  if (played.secondFault) {
    const s = live[0].engine.name === played.faultBy ? 1 : 0;
    rec.faults.push(faultRecord(args, { kind: 'hang', side: live[s].engine.name, message: played.secondFault, noBestmove: true },
      live[s].program, live[s].engine, null, await endProcess(live[s])));
    seats[s] = null;
  }
  if (played.badPonder) rec.notes.push(played.badPonder);
  for (const s of [0, 1]) {
    const st = setup.seats[s];
    const seen = (played.multipv || {})[live[s].engine.name] || 1;
    if (st.multipv > 1 && !st.mcts && st.program !== 'stockfish' && played.moves.length > 4 && seen < 2) {
      rec.notes.push(`${live[s].engine.name} ran with MultiPV ${st.multipv} but printed no "multipv 2" line`);
    }
  }
  rec.seconds = (performance.now() - started) / 1000;
  return rec;
}

// ---------------------------------------------------------------------------------------------
// Counting

function isTarsel(program) { return program === 'tarsel' || program === 'popcnt'; }

function emptyTally() {
  return { games: 0, white: 0, draws: 0, black: 0, unfinished: 0, crash: 0, illegal: 0, noBestmove: 0, hang: 0,
    hungGames: 0, protocol: 0, timeTarsel: 0, timeOpponent: 0, opponentFaults: 0, notes: 0, vsStockfish: [0, 0, 0] };
}

function tallyGame(t, rec) {
  t.games += 1;
  if (rec.result === '1-0') t.white += 1;
  else if (rec.result === '0-1') t.black += 1;
  else if (rec.result === '1/2-1/2') t.draws += 1;
  else t.unfinished += 1;
  t.notes += rec.notes.length;
  let hung = false;
  for (const f of rec.faults) {
    if (f.kind === 'hang') hung = true;
    if (f.kind === 'time') {
      if (isTarsel(f.program)) t.timeTarsel += 1; else t.timeOpponent += 1;
      continue;
    }
    if (!isTarsel(f.program)) { t.opponentFaults += 1; continue; }
    if (f.kind === 'crash') t.crash += 1;
    else if (f.kind === 'illegal') t.illegal += 1;
    else if (f.kind === 'protocol') t.protocol += 1;
    else if (f.kind === 'hang' && f.noBestmove) t.noBestmove += 1;
    else if (f.kind === 'hang') t.hang += 1;
  }
  if (hung) t.hungGames += 1;
  const sf = rec.seats.findIndex((st) => st.program === 'stockfish');
  if (sf >= 0 && rec.result !== '*' && rec.result) {
    const tarselWhite = rec.seats[1 - sf].colour === 'white';
    const score = rec.result === '1/2-1/2' ? 1 : (rec.result === '1-0') === tarselWhite ? 0 : 2;
    t.vsStockfish[score] += 1;  // [tarsel wins, draws, tarsel losses]
  }
}

function summarize(records) {
  const byCategory = { all: emptyTally() };
  for (const c of [...Kinds, 'plain']) byCategory[c] = emptyTally();
  for (const rec of records) {
    tallyGame(byCategory.all, rec);
    for (const c of rec.categories) tallyGame(byCategory[c], rec);
  }
  return byCategory;
}

function faultCount(t) {
  return t.crash + t.illegal + t.noBestmove + t.hang + t.protocol + t.opponentFaults;
}

function printSummary(args, records, byCategory, seconds) {
  const cols = [['games', 'games'], ['1-0', 'white'], ['draw', 'draws'], ['0-1', 'black'], ['unfin', 'unfinished'],
    ['crash', 'crash'], ['illegal', 'illegal'], ['no-bm', 'noBestmove'], ['hang', 'hang'], ['hung-g', 'hungGames'],
    ['proto', 'protocol'], ['time-T', 'timeTarsel'], ['time-O', 'timeOpponent'], ['opp-f', 'opponentFaults'], ['notes', 'notes']];
  const lines = [];
  lines.push('');
  lines.push(`soak summary: ${records.length} games at ${args.tc}, concurrency ${args.concurrency}, seed ${args.seed}` +
    `${args.cover ? ', --cover' : ''}, ${(seconds / 60).toFixed(1)} min`);
  lines.push(`${'category'.padEnd(15)}${cols.map(([h]) => h.padStart(8)).join('')}`);
  for (const name of [...Kinds, 'plain', 'all']) {
    const t = byCategory[name];
    if (name !== 'all' && !t.games) continue;
    if (name === 'all') lines.push('-'.repeat(15 + 8 * cols.length));
    lines.push(`${name.padEnd(15)}${cols.map(([, key]) => String(t[key]).padStart(8)).join('')}`);
  }
  const all = byCategory.all;
  lines.push('');
  lines.push('crash: a tarsel process ended (or could not start); illegal: a move chess.js refused; no-bm: a search that ' +
    'never answered "bestmove"; hang: another command never answered (isready, quit); hung-g: games stopped by a hang; ' +
    'proto: an answer the client could not read; opp-f: faults of the opponent other than time; notes: odd but harmless.');
  lines.push(`time-T / time-O: games lost on time by tarsel / by the opponent, judged with a margin of ${args.margin} ms ` +
    `(a clock below -${args.margin} ms after a move); tarsel keeps "Overhead ms" ${args.overhead}, stockfish "Move Overhead" ` +
    `${args.opponentOverhead}. Under CPU load a time loss may be the machine's doing: judge it by its "load" and "overMs" in the JSON.`);
  const sf = all.vsStockfish;
  if (sf[0] + sf[1] + sf[2]) lines.push(`tarsel against stockfish: +${sf[0]} =${sf[1]} -${sf[2]}`);
  const faults = records.flatMap((r) => r.faults.map((f) => ({ index: r.index, f })));
  if (faults.length) {
    lines.push(`faults (${faults.length}):`);
    for (const { index, f } of faults) lines.push(`  game ${index}: ${f.kind}${f.noBestmove ? ' (no bestmove)' : ''} by ${f.engine}: ${f.message}`);
  }
  const notes = records.flatMap((r) => r.notes.map((n) => `  game ${r.index}: ${n}`));
  if (notes.length) lines.push(`notes (${notes.length}):`, ...notes);
  lines.push(faultCount(all) + all.timeTarsel + all.timeOpponent ? 'FAULTS SEEN' : 'no faults');
  console.log(lines.join('\n'));
}

function writeJson(args, records, byCategory, finished) {
  if (!args.json) return;
  const settings = { ...args };
  delete settings.baseMs;
  delete settings.incMs;
  fs.writeFileSync(args.json, JSON.stringify({ finished, settings, summary: byCategory, records }, null, 1));
}

function exitStatus(byCategory) {
  const all = byCategory.all;
  if (faultCount(all)) return 1;
  return all.timeTarsel + all.timeOpponent ? 3 : 0;
}

// ---------------------------------------------------------------------------------------------

async function runSoak(args) {
  for (const [flag, file] of [['--engine', args.engine], ['--popcnt', args.popcnt], ['--stockfish', args.stockfish]]) {
    if (!fs.existsSync(file)) throw new Error(`${flag} ${file}: not found`);
  }
  const openings = readOpenings(args.openings);
  const schedule = drawSchedule(args, openings).filter((g) => !args.only || args.only.includes(g.index));
  const records = [];
  const ctx = { log: (line) => { if (!args.quiet) console.log(line); } };
  const started = performance.now();
  console.log(`soak: ${schedule.length} games at ${args.tc}, concurrency ${args.concurrency}, openings ` +
    `${openings ? openings.file : 'start position'}; repeat with --seed ${args.seed}${args.cover ? ' --cover' : ''}`);
  let stopping = false;
  const finish = (finished) => {
    records.sort((x, y) => x.index - y.index);
    const byCategory = summarize(records);
    writeJson(args, records, byCategory, finished);
    return byCategory;
  };
  const onSignal = () => {
    if (stopping) return;
    stopping = true;
    for (const seat of liveEngines) killEngine(seat);
    const byCategory = finish(false);
    printSummary(args, records, byCategory, (performance.now() - started) / 1000);
    console.log('interrupted');
    process.exit(130);
  };
  process.on('SIGINT', onSignal);
  process.on('SIGTERM', onSignal);

  await Promise.all(Array.from({ length: args.concurrency }, async (_, lane) => {
    const seats = [null, null];
    for (const setup of schedule.filter((g) => g.lane === lane)) {
      const rec = await runGame(args, ctx, seats, setup);
      records.push(rec);
      const sides = setup.seat0White ? [0, 1] : [1, 0];
      ctx.log(`game ${String(rec.index).padStart(4)}/${args.games} lane ${lane}: ${describeSeat(rec.seats[sides[0]])} - ` +
        `${describeSeat(rec.seats[sides[1]])}  ${rec.result} (${rec.reason}) ${rec.plies} plies ${rec.seconds.toFixed(1)} s` +
        `${rec.faults.map((f) => `\n  FAULT ${f.kind} by ${f.engine}: ${f.message}`).join('')}`);
      if (records.length % 10 === 0) finish(false);
    }
    for (const s of [0, 1]) await retire(args, seats[s], ctx);
  }));
  const byCategory = finish(true);
  printSummary(args, records, byCategory, (performance.now() - started) / 1000);
  return { records, byCategory, status: exitStatus(byCategory) };
}

module.exports = { Kinds, DefaultMix, parseArgs, drawSchedule, categoriesOf, runSoak };

if (require.main === module) {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(err.message);
    process.exit(2);
  }
  runSoak(args).then(({ status }) => process.exit(status), (err) => {
    console.error(err);
    for (const seat of liveEngines) killEngine(seat);
    process.exit(2);
  });
}
