// web/board.js: the chessboard of the analysis page. A grid of 64 buttons with the pieces as
// Unicode figures; a move is a click on a piece and a click on its target (a pawn reaching the
// last rank becomes a queen unless a promotion piece is chosen). The board knows no rules: it
// asks the page which targets a piece has and tells it which move was chosen.

const Figures = { wk: '\u2654', wq: '\u2655', wr: '\u2656', wb: '\u2657', wn: '\u2658', wp: '\u2659',
                  bk: '\u265a', bq: '\u265b', br: '\u265c', bb: '\u265d', bn: '\u265e', bp: '\u265f' };
const Files = 'abcdefgh';

export class Board {
  // element: the container; targets(square) -> the squares the piece there may move to;
  // onMove(from, to) is called with a chosen move.
  constructor(element, { targets, onMove }) {
    this.element = element;
    this.targets = targets;
    this.onMove = onMove;
    this.flipped = false;
    this.selected = null;
    this.lastMove = null;
    this.pieces = {};  // square -> 'wk', 'bp', ...
    this.element.classList.add('board');
    this.squares = {};
    for (let i = 0; i < 64; ++i) {
      const button = document.createElement('button');
      button.type = 'button';
      button.addEventListener('click', () => this.click(button.dataset.square));
      this.element.appendChild(button);
    }
    this.layout();
  }

  // Squares from the top-left corner as the viewer sees them.
  layout() {
    const buttons = this.element.children;
    this.squares = {};
    for (let row = 0; row < 8; ++row) {
      for (let col = 0; col < 8; ++col) {
        const file = this.flipped ? 7 - col : col;
        const rank = this.flipped ? row : 7 - row;
        const square = Files[file] + (rank + 1);
        const button = buttons[row * 8 + col];
        button.dataset.square = square;
        button.className = (file + rank) % 2 === 0 ? 'dark' : 'light';
        this.squares[square] = button;
      }
    }
    this.draw();
  }

  flip() {
    this.flipped = !this.flipped;
    this.layout();
  }

  // placement: square -> piece code, as chess.js's board() gives it.
  set(placement, lastMove) {
    this.pieces = placement;
    this.lastMove = lastMove || null;
    this.selected = null;
    this.draw();
  }

  draw() {
    const reachable = this.selected ? new Set(this.targets(this.selected)) : new Set();
    for (const [square, button] of Object.entries(this.squares)) {
      const piece = this.pieces[square];
      button.textContent = piece ? Figures[piece] : '';
      button.classList.toggle('selected', square === this.selected);
      button.classList.toggle('target', reachable.has(square));
      button.classList.toggle('last', !!this.lastMove && (square === this.lastMove.from || square === this.lastMove.to));
      button.setAttribute('aria-label', square + (piece ? ' ' + piece : ''));
    }
  }

  click(square) {
    if (this.selected && this.targets(this.selected).includes(square)) {
      const from = this.selected;
      this.selected = null;
      this.onMove(from, square);
      return;
    }
    this.selected = this.pieces[square] && this.targets(square).length ? square : null;
    this.draw();
  }
}
