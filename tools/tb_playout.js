// tools/tb_playout.js: does tarsel convert what the Syzygy tables say it can? Draws won and drawn
// positions at random from complete 5-piece tables, classifies them with tarsel's own "tbprobe"
// command, and plays each one out (tarsel with the tables to move, an opponent without them)
// through tools/match.js at a fixed time per move. Every win must be won, every draw held (no
// loss), every move legal; the exit status is 0 only then.
//
//   node tools/tb_playout.js --engine build/tarsel --syzygy DIR [--opponent /usr/games/stockfish]
//        [--wins 40] [--draws 20] [--movetime 300] [--seed S] [--max-plies 500] [--json OUT]
//
// The npm packages come from tests/games (make test installs them there).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
module.paths.push(path.join(__dirname, '..', 'tests', 'games', 'node_modules'));
const { Chess } = require('chess.js');
const { makeRandom } = require(path.join(__dirname, '..', 'tests', 'games', 'seeded_random'));

// Complete 5-piece tables (both files present) whose random positions hold wins and draws alike.
const TABLES = ['KRPvKR', 'KQRvKR', 'KBPvKB', 'KRBvKR', 'KQRvKQ', 'KRPvKP'];

function parseArgs(argv) {
  const a = { engine: null, syzygy: null, opponent: '/usr/games/stockfish', wins: 40, draws: 20, movetime: 300,
    seed: Date.now() % 0x7fffffff, maxPlies: 500, json: null };
  for (let i = 0; i < argv.length; i++) {
    const v = argv[i + 1];
    switch (argv[i]) {
      case '--engine': a.engine = v; i++; break;
      case '--syzygy': a.syzygy = v; i++; break;
      case '--opponent': a.opponent = v; i++; break;
      case '--wins': a.wins = Number(v); i++; break;
      case '--draws': a.draws = Number(v); i++; break;
      case '--movetime': a.movetime = Number(v); i++; break;
      case '--seed': a.seed = Number(v); i++; break;
      case '--max-plies': a.maxPlies = Number(v); i++; break;
      case '--json': a.json = v; i++; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!a.engine || !a.syzygy) throw new Error('usage: node tools/tb_playout.js --engine ENGINE --syzygy DIR [options]');
  return a;
}

// A random legal position with the table's material: the named first side gets a random colour,
// either side may move, pawns stand on ranks 2 to 7, no castling, no en passant, and the side
// not to move is not in check (kings never touch). Null when the draw was illegal.
function randomPosition(name, random) {
  const [strong, weak] = name.split('v');
  const strongWhite = random() < 0.5;
  const board = Array(64).fill(null);
  const place = (piece, white) => {
    for (;;) {
      const sq = Math.floor(random() * 64);
      const rank = sq >> 3;
      if (board[sq] || (piece === 'P' && (rank === 0 || rank === 7))) continue;
      board[sq] = white ? piece : piece.toLowerCase();
      return;
    }
  };
  for (const p of strong) place(p, strongWhite);
  for (const p of weak) place(p, !strongWhite);
  const rows = [];
  for (let rank = 7; rank >= 0; rank--) {
    let row = '';
    let empty = 0;
    for (let file = 0; file < 8; file++) {
      const p = board[rank * 8 + file];
      if (!p) { empty++; continue; }
      if (empty) row += empty;
      empty = 0;
      row += p;
    }
    rows.push(row + (empty ? empty : ''));
  }
  const turn = random() < 0.5 ? 'w' : 'b';
  const fen = `${rows.join('/')} ${turn} - - 0 1`;
  const other = `${rows.join('/')} ${turn === 'w' ? 'b' : 'w'} - - 0 1`;
  try {
    const game = new Chess(fen);
    if (game.isGameOver()) return null;  // nothing to play out
    if (new Chess(other).inCheck()) return null;  // the side not to move stands in check
    return fen;
  } catch (err) {
    return null;  // two kings touching, or another position chess.js refuses
  }
}

// Win/draw/loss of each position for its side to move, from the engine's "tbprobe" command; null
// where no table answers.
function classify(engine, syzygy, fens) {
  const input = [`setoption name SyzygyPath value ${syzygy}`];
  for (const fen of fens) input.push(`position fen ${fen}`, 'tbprobe');
  input.push('quit');
  const run = spawnSync(engine, [], { input: input.join('\n') + '\n', encoding: 'utf8', maxBuffer: 64 << 20 });
  if (run.status !== 0) throw new Error(`${engine} ended with status ${run.status} while classifying`);
  const answers = run.stdout.split('\n').filter((l) => l.startsWith('info string tbprobe'));
  if (answers.length !== fens.length) throw new Error(`expected ${fens.length} tbprobe answers, got ${answers.length}`);
  return answers.map((l) => {
    const m = /^info string tbprobe wdl (-?\d+)/.exec(l);
    return m ? Number(m[1]) : null;
  });
}

// wins won positions and draws drawn ones, spread over the tables in turn.
function drawPositions(args, random) {
  const wanted = { 2: args.wins, 0: args.draws };
  const picked = { 2: [], 0: [] };
  for (let round = 0; round < 50 && (picked[2].length < wanted[2] || picked[0].length < wanted[0]); round++) {
    const fens = [];
    const tables = [];
    for (let i = 0; i < 600; i++) {
      const name = TABLES[i % TABLES.length];
      const fen = randomPosition(name, random);
      if (fen) { fens.push(fen); tables.push(name); }
    }
    const wdl = classify(args.engine, args.syzygy, fens);
    // Take at most one position per table and class from each batch, so every table gets its turn.
    const count = {};
    fens.forEach((fen, i) => {
      const w = wdl[i];
      if (w !== 2 && w !== 0) return;
      const key = `${tables[i]}${w}`;
      const perTable = Math.ceil(wanted[w] / TABLES.length);
      const have = picked[w].filter((p) => p.table === tables[i]).length;
      if (picked[w].length >= wanted[w] || have >= perTable || count[key]) return;
      count[key] = 1;
      picked[w].push({ fen, table: tables[i], wdl: w });
    });
  }
  return [...picked[2], ...picked[0]];
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  for (const file of [args.engine, args.opponent]) {
    if (!fs.existsSync(file)) { console.error(`${file} not found`); process.exit(2); }
  }
  const random = makeRandom(args.seed);
  const positions = drawPositions(args, random);
  const wins = positions.filter((p) => p.wdl === 2).length;
  const draws = positions.length - wins;
  if (wins < args.wins || draws < args.draws) {
    console.error(`found only ${wins} wins and ${draws} draws`);
    process.exit(2);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tarsel_tb_playout_'));
  const fenFile = path.join(dir, 'positions.fen');
  const jsonFile = path.join(dir, 'match.json');
  fs.writeFileSync(fenFile, positions.map((p) => p.fen).join('\n') + '\n');
  console.log(`${wins} wins and ${draws} draws (seed ${args.seed}), ${args.movetime} ms per move`);

  const match = spawnSync(process.execPath, [path.join(__dirname, 'match.js'),
    '--a', args.engine, '--a-opt', `SyzygyPath=${args.syzygy}`, '--b', args.opponent,
    '--fens', fenFile, '--games', String(positions.length), '--movetime', String(args.movetime),
    '--max-plies', String(args.maxPlies), '--json', jsonFile], { stdio: ['ignore', 'inherit', 'inherit'] });
  if (!fs.existsSync(jsonFile)) {
    console.error(`match.js ended with status ${match.status} and no results`);
    process.exit(2);
  }
  const { results } = JSON.parse(fs.readFileSync(jsonFile, 'utf8'));
  fs.rmSync(dir, { recursive: true, force: true });

  const failures = [];
  const tally = { won: 0, wonOf: 0, held: 0, heldOf: 0 };
  for (const r of results) {
    const p = positions[r.index - 1];
    const line = `${p.table} ${p.fen} (${p.wdl === 2 ? 'win' : 'draw'}): ${r.result} ${r.reason || ''} in ${r.moves.length} plies`;
    if (r.fault) failures.push(`${line}: ${r.fault}`);
    else if (p.wdl === 2 && r.aScore !== 1) failures.push(`${line}: the win was not won`);
    else if (p.wdl === 0 && r.aScore < 0.5) failures.push(`${line}: the draw was lost`);
    if (p.wdl === 2) { tally.wonOf++; tally.won += r.aScore === 1; }
    else { tally.heldOf++; tally.held += r.aScore >= 0.5; }
  }
  console.log(`wins won ${tally.won}/${tally.wonOf}, draws held ${tally.held}/${tally.heldOf}, faults ` +
    `${results.filter((r) => r.fault).length}`);
  for (const f of failures) console.log(`FAIL ${f}`);
  if (args.json) fs.writeFileSync(args.json, JSON.stringify({ positions, results }, null, 1));
  process.exit(failures.length || results.length !== positions.length ? 1 : 0);
}

main();
