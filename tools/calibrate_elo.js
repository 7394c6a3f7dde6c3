// tools/calibrate_elo.js: how well does "UCI_Elo" match real ratings? For each level it plays
// tarsel (UCI_LimitStrength on, UCI_Elo = level) against Debian's stockfish limited to the same
// rating, through tools/match.js, then judges tarsel's moves with a short full-strength search of
// tarsel: a move whose score falls 300 centipawns or more below the best move's counts as a
// blunder. Prints a markdown table (level, games, score, Elo difference with its 95% interval,
// blunder rate) and can write it into the README between its calibration markers.
//
//   node tools/calibrate_elo.js [--engine build/tarsel] [--opponent /usr/games/stockfish]
//        [--levels 1400,1800,2200,2600] [--games 40] [--tc 10+0.1] [--concurrency 1]
//        [--openings FILE] [--out DIR] [--seed S] [--judge-depth 8] [--blunder-cp 300]
//        [--judge-from 1800] [--judge-only] [--readme README.md]
//
// Each level's games are kept in DIR/elo-<level>.json (match.js output, with every game's moves)
// and its judgement in DIR/elo-<level>.judge.json; --judge-only judges and tabulates the saved
// games again without playing. The openings default to the balanced eight-move set of the shared
// data (8moves_v3.pgn), each played with both colours. The npm packages come from tests/games.
'use strict';
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { spawn, spawnSync } = require('child_process');
const { summarize } = require(path.join(__dirname, 'match.js'));

const ROOT = path.join(__dirname, '..');
const SHARED_OPENINGS = ['../shared/data/openings/8moves_v3.pgn', '/work/shared/data/openings/8moves_v3.pgn'];
const TABLE_START = '<!-- CALIBRATION_TABLE -->';
const TABLE_END = '<!-- /CALIBRATION_TABLE -->';
// Scores are clamped to +-Decisive before they are compared: between two won (or two lost)
// positions a fall in the score does not change the result, so it is no blunder.
const Decisive = 1000;

function parseArgs(argv) {
  const a = { engine: path.join(ROOT, 'build', 'tarsel'), opponent: '/usr/games/stockfish', levels: [1400, 1800, 2200, 2600],
    games: 40, tc: '10+0.1', concurrency: 1, openings: null, out: path.join(ROOT, 'build', 'calibration'),
    seed: Date.now() % 0x7fffffff, judgeDepth: 8, blunderCp: 300, judgeFrom: 1800, judgeOnly: false, readme: null };
  for (let i = 0; i < argv.length; i++) {
    const v = argv[i + 1];
    switch (argv[i]) {
      case '--engine': a.engine = v; i++; break;
      case '--opponent': a.opponent = v; i++; break;
      case '--levels': a.levels = v.split(',').map(Number); i++; break;
      case '--games': a.games = Number(v); i++; break;
      case '--tc': a.tc = v; i++; break;
      case '--concurrency': a.concurrency = Math.max(1, Number(v)); i++; break;
      case '--openings': a.openings = v; i++; break;
      case '--out': a.out = v; i++; break;
      case '--seed': a.seed = Number(v); i++; break;
      case '--judge-depth': a.judgeDepth = Number(v); i++; break;
      case '--blunder-cp': a.blunderCp = Number(v); i++; break;
      case '--judge-from': a.judgeFrom = Number(v); i++; break;
      case '--judge-only': a.judgeOnly = true; break;
      case '--readme': a.readme = v; i++; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (a.levels.some((x) => !Number.isInteger(x))) throw new Error('--levels wants whole ratings, e.g. 1400,1800');
  if (!a.openings) a.openings = SHARED_OPENINGS.map((p) => path.resolve(ROOT, p)).find((p) => fs.existsSync(p));
  if (!a.openings && !a.judgeOnly) throw new Error('no opening set found: give --openings FILE (.pgn or .epd)');
  return a;
}

const gamesFile = (args, level) => path.join(args.out, `elo-${level}.json`);
const judgeFile = (args, level) => path.join(args.out, `elo-${level}.judge.json`);

// One level's match through match.js: tarsel is A, the rated opponent B. Both get one thread
// and a 16 MB table; the opponent keeps 100 ms back per move, since its own default is too thin
// for a loaded machine; tarsel plays without its book, from the same openings as the opponent.
function playLevel(args, level) {
  const seed = args.seed + level;  // each level its own openings, repeatable from the one seed
  const cmd = [path.join(__dirname, 'match.js'),
    '--a', args.engine, '--a-opt', 'Threads=1', '--a-opt', 'Hash=16', '--a-opt', 'OwnBook=false',
    '--a-opt', 'UCI_LimitStrength=true', '--a-opt', `UCI_Elo=${level}`,
    '--b', args.opponent, '--b-opt', 'Threads=1', '--b-opt', 'Hash=16', '--b-opt', 'Move Overhead=100',
    '--b-opt', 'UCI_LimitStrength=true', '--b-opt', `UCI_Elo=${level}`,
    '--games', String(args.games), '--tc', args.tc, '--openings', args.openings,
    '--concurrency', String(args.concurrency), '--seed', String(seed), '--json', gamesFile(args, level)];
  console.log(`== UCI_Elo ${level}: ${args.games} games at ${args.tc} against ${args.opponent}`);
  const run = spawnSync(process.execPath, cmd, { stdio: ['ignore', 'inherit', 'inherit'] });
  // match.js fails its status on any fault of A but still writes the games; only no file is fatal.
  if (!fs.existsSync(gamesFile(args, level))) throw new Error(`match.js ended with status ${run.status} and no games`);
}

// --- A UCI engine for the judge: lines in, lines out --------------------------------------------

function startJudge(file) {
  const proc = spawn(file, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const engine = { proc, backlog: [], waiter: null };
  readline.createInterface({ input: proc.stdout }).on('line', (line) => {
    if (!engine.waiter) { engine.backlog.push(line); return; }
    engine.waiter.seen.push(line);
    if (engine.waiter.done(line)) { const w = engine.waiter; engine.waiter = null; w.resolve(w.seen); }
  });
  proc.on('exit', () => { if (engine.waiter) engine.waiter.reject(new Error(`${file} exited`)); });
  return engine;
}

function send(engine, line) { engine.proc.stdin.write(`${line}\n`); }

// The lines up to and including the first that done() accepts (lines already waiting count).
function readUntil(engine, done) {
  return new Promise((resolve, reject) => {
    const seen = [];
    while (engine.backlog.length) {
      const line = engine.backlog.shift();
      seen.push(line);
      if (done(line)) { resolve(seen); return; }
    }
    engine.waiter = { seen, done, resolve, reject };
  });
}

async function openJudge(args) {
  const engine = startJudge(args.engine);
  send(engine, 'uci');
  await readUntil(engine, (l) => l === 'uciok');
  for (const o of ['Threads value 1', 'Hash value 64', 'OwnBook value false']) send(engine, `setoption name ${o}`);
  send(engine, 'isready');
  await readUntil(engine, (l) => l === 'readyok');
  return engine;
}

// The score (centipawns for the side to move, clamped to +-Decisive) and best move of a search
// to depth, optionally restricted to one move. The last exact score line counts; a bound line
// only when there is none.
async function judgedSearch(engine, depth, position, onlyMove) {
  send(engine, position);
  send(engine, `go depth ${depth}${onlyMove ? ` searchmoves ${onlyMove}` : ''}`);
  const lines = await readUntil(engine, (l) => l.startsWith('bestmove '));
  let score = null, exact = false;
  for (const line of lines) {
    const m = /\bscore (cp|mate) (-?\d+)( lowerbound| upperbound)?/.exec(line);
    if (!m || (exact && m[3])) continue;
    const v = m[1] === 'cp' ? Number(m[2]) : Number(m[2]) > 0 ? Decisive : -Decisive;
    score = Math.max(-Decisive, Math.min(Decisive, v));
    exact = !m[3];
  }
  return { score, best: lines[lines.length - 1].split(/\s+/)[1] };
}

// Every move tarsel (A) played in the games, with the position before it as a "position" line.
function tarselMoves(results) {
  const out = [];
  for (const r of results) {
    if (!r.moves || !r.moves.length) continue;
    const whiteFirst = r.fen === 'startpos' || r.fen.split(' ')[1] === 'w';
    const head = r.fen === 'startpos' ? 'position startpos' : `position fen ${r.fen}`;
    r.moves.forEach((move, ply) => {
      const whiteMoves = (ply % 2 === 0) === whiteFirst;
      if (whiteMoves !== r.aWhite) return;
      const before = r.moves.slice(0, ply);
      out.push({ game: r.index, ply, move, position: before.length ? `${head} moves ${before.join(' ')}` : head });
    });
  }
  return out;
}

// Judges every tarsel move of a level's games on `concurrency` judge engines.
async function judgeLevel(args, level) {
  const { results } = JSON.parse(fs.readFileSync(gamesFile(args, level), 'utf8'));
  const moves = tarselMoves(results);
  const blunders = [];
  let next = 0, judged = 0;
  async function worker() {
    const engine = await openJudge(args);
    let game = -1;
    while (next < moves.length) {
      const m = moves[next++];
      if (m.game !== game) { send(engine, 'ucinewgame'); game = m.game; }
      const free = await judgedSearch(engine, args.judgeDepth, m.position, null);
      const played = free.best === m.move ? free : await judgedSearch(engine, args.judgeDepth, m.position, m.move);
      if (free.score === null || played.score === null) continue;
      ++judged;
      const drop = free.score - played.score;
      if (drop >= args.blunderCp) blunders.push({ ...m, best: free.best, bestScore: free.score, playedScore: played.score });
    }
    send(engine, 'quit');
  }
  console.log(`== judging ${moves.length} tarsel moves at UCI_Elo ${level} (depth ${args.judgeDepth})`);
  await Promise.all(Array.from({ length: args.concurrency }, worker));
  blunders.sort((x, y) => x.game - y.game || x.ply - y.ply);
  const judgement = { level, depth: args.judgeDepth, thresholdCp: args.blunderCp, moves: judged, blunders };
  fs.writeFileSync(judgeFile(args, level), JSON.stringify(judgement, null, 1));
  return judgement;
}

// --- The table ----------------------------------------------------------------------------------

function signed(x) { return `${x >= 0 ? '+' : '-'}${Math.abs(Math.round(x))}`; }

// "+35 ± 110" when both ends of the interval are finite; an all-win or all-loss score has none.
function eloText(s) {
  if (!Number.isFinite(s.elo)) return s.elo > 0 ? '+inf' : '-inf';
  if (!Number.isFinite(s.eloLow) || !Number.isFinite(s.eloHigh)) {
    const lo = Number.isFinite(s.eloLow) ? signed(s.eloLow) : '-inf';
    const hi = Number.isFinite(s.eloHigh) ? signed(s.eloHigh) : '+inf';
    return `${signed(s.elo)} [${lo}, ${hi}]`;
  }
  return `${signed(s.elo)} ± ${Math.round((s.eloHigh - s.eloLow) / 2)}`;
}

function tableRow(args, level) {
  const { results } = JSON.parse(fs.readFileSync(gamesFile(args, level), 'utf8'));
  const s = summarize(results);
  let blunders = '—';
  if (fs.existsSync(judgeFile(args, level))) {
    const j = JSON.parse(fs.readFileSync(judgeFile(args, level), 'utf8'));
    const rate = j.moves ? (100 * j.blunders.length) / j.moves : 0;
    blunders = `${rate.toFixed(1)}% (${j.blunders.length} of ${j.moves} moves)`;
  }
  // A game tarsel lost by an illegal move, a crash or the clock is scored, and named here.
  const faults = s.illegal + s.timeLosses + s.crashes;
  const faultText = faults ? `, ${faults} lost by a fault` : '';
  return `| ${level} | ${s.games} | ${(100 * s.score).toFixed(1)}% (+${s.aWins} =${s.draws} -${s.aLosses}${faultText}) | ` +
    `${eloText(s)} | ${blunders} |`;
}

function table(args) {
  const lines = [
    `| UCI_Elo | Games | Score of tarsel | Elo difference (95%) | Blunders (>= ${args.blunderCp} cp at depth ${args.judgeDepth}) |`,
    '|---------|-------|-----------------|----------------------|-----------|',
  ];
  for (const level of args.levels) if (fs.existsSync(gamesFile(args, level))) lines.push(tableRow(args, level));
  return lines.join('\n');
}

// Replaces whatever stands between the README's calibration markers.
function writeReadme(file, text) {
  const readme = fs.readFileSync(file, 'utf8');
  const a = readme.indexOf(TABLE_START), b = readme.indexOf(TABLE_END);
  if (a < 0 || b < a) throw new Error(`${file} has no ${TABLE_START} ... ${TABLE_END} block`);
  fs.writeFileSync(file, `${readme.slice(0, a + TABLE_START.length)}\n${text}\n${readme.slice(b)}`);
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  fs.mkdirSync(args.out, { recursive: true });
  for (const level of args.levels) {
    if (!args.judgeOnly) playLevel(args, level);
    if (!fs.existsSync(gamesFile(args, level))) { console.log(`no saved games for UCI_Elo ${level}`); continue; }
    if (level >= args.judgeFrom) await judgeLevel(args, level);
  }
  const text = table(args);
  console.log(`\nAgainst ${args.opponent} at the same UCI_Elo, ${args.tc}, one thread each${args.judgeOnly ? '' : ` (seed ${args.seed})`}:\n`);
  console.log(text);
  fs.writeFileSync(path.join(args.out, 'calibration.md'), `${text}\n`);
  if (args.readme) writeReadme(args.readme, text);
}

main().catch((err) => { console.error(err); process.exit(2); });
