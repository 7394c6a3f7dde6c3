// tools/wdl_selfplay.js: games of tarsel against itself for fitting the win/draw/loss model
// (tools/wdl_fit.py). Two engine processes ("Contempt" 0, no book, one thread each) play game
// after game through the game runner of tools/match.js; every game starts from a random opening of
// the shared sets, the balanced eight-move PGN and the unbalanced UHO positions taken in turn, so
// the scores cover level and lopsided middle games alike. Each search either has a fixed node
// count (--nodes LO-HI: each side draws its own count for the game, uniformly in the range, which
// also keeps games from the same opening apart) or a clock (--tc BASE+INC).
//
//   node tools/wdl_selfplay.js --out FILE.jsonl [--engine build/tarsel] [--games N]
//        [--nodes 8000-16000 | --tc 10+0.1] [--seed S] [--minutes M] [--openings A.pgn,B.epd]
//
// One JSON line per finished game is appended to FILE, so a run that is cut short keeps what it
// played and a later run with another seed adds to it:
//   { opening, control, nodes, result ("1-0", "0-1", "1/2-1/2"), reason, plies: [[score, kind,
//     material, move number], ...] }
// with one entry per move played: the mover's score in centipawns (or the signed mate distance in
// moves when kind is "mate"; null when the search printed no score), the material on the board
// before the move (pawn 1, knight and bishop 3, rook 5, queen 9, both sides together) and the
// full-move number. Games that a fault ended are not written. --minutes stops starting new games
// after that much wall time. The npm packages come from tests/games.
'use strict';
const fs = require('fs');
const path = require('path');
module.paths.push(path.join(__dirname, '..', 'tests', 'games', 'node_modules'));
const { Chess } = require('chess.js');
const { makeRandom } = require(path.join(__dirname, '..', 'tests', 'games', 'seeded_random'));
const { openingSource, startEngine, engineAnswer, playMoves, positionArgs, withTimeout } = require(path.join(__dirname, 'match.js'));

const ROOT = path.join(__dirname, '..');
const SHARED = ['../shared/data/openings', '/work/shared/data/openings'].map((p) => path.resolve(ROOT, p));
const PieceValue = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };

function parseArgs(argv) {
  const a = { engine: path.join(ROOT, 'build', 'tarsel'), games: 1000, nodes: null, tc: null, seed: 1, out: null,
    minutes: Infinity, openings: null, maxPlies: 600 };
  for (let i = 0; i < argv.length; i++) {
    const v = argv[i + 1];
    switch (argv[i]) {
      case '--engine': a.engine = v; i++; break;
      case '--games': a.games = Number(v); i++; break;
      case '--nodes': a.nodes = v.split('-').map(Number); i++; break;
      case '--tc': a.tc = v; i++; break;
      case '--seed': a.seed = Number(v); i++; break;
      case '--out': a.out = v; i++; break;
      case '--minutes': a.minutes = Number(v); i++; break;
      case '--openings': a.openings = v.split(','); i++; break;
      case '--max-plies': a.maxPlies = Number(v); i++; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!a.out) throw new Error('usage: node tools/wdl_selfplay.js --out FILE.jsonl [--nodes LO-HI | --tc BASE+INC]');
  if (!a.nodes && !a.tc) a.nodes = [8000, 16000];
  if (a.nodes && a.nodes.length === 1) a.nodes.push(a.nodes[0]);
  if (!a.openings) {
    const dir = SHARED.find((d) => fs.existsSync(path.join(d, '8moves_v3.pgn')));
    if (!dir) throw new Error('no shared opening sets found: give --openings A.pgn,B.epd');
    a.openings = [path.join(dir, '8moves_v3.pgn'), path.join(dir, 'UHO_4060_v4.epd')];
  }
  return a;
}

// Material before every move of the game, and the full-move numbers, replayed with chess.js.
function boardFacts(fen, moves) {
  const chess = fen === 'startpos' ? new Chess() : new Chess(fen);
  const facts = [];
  for (const m of moves) {
    let material = 0;
    for (const row of chess.board()) for (const sq of row) if (sq) material += PieceValue[sq.type];
    facts.push([material, Number(chess.fen().split(' ')[5])]);
    chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
  }
  return facts;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const random = makeRandom(args.seed);
  const sources = args.openings.map(openingSource);
  const opts = ['Contempt=0', 'OwnBook=false', 'Hash=16', 'Threads=1'];
  const engines = [await startEngine(args.engine, opts, false, { name: 'A' }), await startEngine(args.engine, opts, false, { name: 'B' })];
  const began = Date.now();
  const [base, inc] = (args.tc || '0+0').split('+').map(Number);
  const control = args.nodes ? `nodes ${args.nodes[0]}-${args.nodes[1]}` : `${args.tc}`;
  let written = 0;
  let positions = 0;
  const tally = { '1-0': 0, '0-1': 0, '1/2-1/2': 0 };
  for (let g = 0; g < args.games && (Date.now() - began) / 60000 < args.minutes; g++) {
    let fen = null;
    while (!fen) fen = sources[g % sources.length](random);
    const draw = () => Math.round(args.nodes[0] + random() * (args.nodes[1] - args.nodes[0]));
    const nodes = args.nodes ? { w: draw(), b: draw() } : null;
    const white = g % 2;  // the processes take turns at White
    const sides = { w: { name: engines[white].name, engine: engines[white] }, b: { name: engines[1 - white].name, engine: engines[1 - white] } };
    for (const e of engines) await engineAnswer(e, e.ucinewgame(), 60000, `${e.name}: ucinewgame`);
    const played = await playMoves(sides, { fen }, { baseMs: base * 1000, incMs: inc * 1000, nodes, movetime: 0, margin: 50,
      maxPlies: args.maxPlies, graceMs: 10000 });
    if (played.fault) {
      console.log(`game ${g + 1}: not kept (${played.fault})`);
      if (played.faultKind !== 'time' && played.faultKind !== 'illegal') break;  // an engine died or hung
      continue;
    }
    const facts = boardFacts(fen, played.moves);
    const plies = played.moves.map((_, i) => {
      const s = played.scores[i];
      const kind = s && s.mate !== undefined ? 'mate' : 'cp';
      return [s ? (kind === 'mate' ? s.mate : s.cp) : null, kind, facts[i][0], facts[i][1]];
    });
    fs.appendFileSync(args.out, JSON.stringify({ opening: positionArgs(fen), control, nodes, result: played.result,
      reason: played.reason, plies }) + '\n');
    written++;
    positions += plies.length;
    tally[played.result]++;
    if (written % 20 === 0) {
      console.log(`${written} games, ${positions} positions, +${tally['1-0']} =${tally['1/2-1/2']} -${tally['0-1']} ` +
        `(White's view), ${((Date.now() - began) / 60000).toFixed(1)} min`);
    }
  }
  for (const e of engines) {
    e.write('quit');
    await withTimeout(e.exitStatus, 10000, `${e.name}: quit`).catch(() => e.proc.kill('SIGKILL'));
  }
  console.log(`done: ${written} games, ${positions} positions in ${((Date.now() - began) / 60000).toFixed(1)} min (${control})`);
}

main().catch((err) => { console.error(err); process.exit(2); });
