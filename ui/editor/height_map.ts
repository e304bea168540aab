// Heights of every block of the document, measured where a block has been in the DOM and
// estimated elsewhere. Prefix sums live in a Fenwick tree so that the offset of a block, the block
// at an offset and an update each cost O(log n) on a 3,000-block script.

export class HeightMap {
  private heights: number[] = [];
  private tree: number[] = [0];
  private measured: boolean[] = [];

  get length(): number {
    return this.heights.length;
  }

  /** Replaces the whole map (after a rebuild or a structural change). */
  reset(heights: number[], measured?: boolean[]): void {
    this.heights = heights.slice();
    this.measured = measured ? measured.slice() : heights.map(() => false);
    const n = heights.length;
    const tree = new Array<number>(n + 1).fill(0);
    for (let i = 1; i <= n; i++) {
      tree[i] += heights[i - 1];
      const parent = i + (i & -i);
      if (parent <= n) tree[parent] += tree[i];
    }
    this.tree = tree;
  }

  height(index: number): number {
    return this.heights[index] ?? 0;
  }

  isMeasured(index: number): boolean {
    return this.measured[index] ?? false;
  }

  set(index: number, height: number, measured = true): void {
    if (index < 0 || index >= this.heights.length) return;
    this.measured[index] = measured;
    const delta = height - this.heights[index];
    if (delta === 0) return;
    this.heights[index] = height;
    for (let i = index + 1; i < this.tree.length; i += i & -i) this.tree[i] += delta;
  }

  /** Sum of the heights of the blocks before `index`. */
  offsetOf(index: number): number {
    let sum = 0;
    for (let i = Math.min(index, this.heights.length); i > 0; i -= i & -i) sum += this.tree[i];
    return sum;
  }

  /** Sum of the heights of blocks [from, to). */
  between(from: number, to: number): number {
    return to <= from ? 0 : this.offsetOf(to) - this.offsetOf(from);
  }

  total(): number {
    return this.offsetOf(this.heights.length);
  }

  /** The block that covers vertical offset `y` (clamped to the first and last block). */
  indexAt(y: number): number {
    const n = this.heights.length;
    if (n === 0) return 0;
    if (y <= 0) return 0;
    let pos = 0;
    let remaining = y;
    let step = 1;
    while (step * 2 <= n) step *= 2;
    for (; step > 0; step >>= 1) {
      const next = pos + step;
      if (next <= n && this.tree[next] <= remaining) {
        pos = next;
        remaining -= this.tree[next];
      }
    }
    return Math.min(pos, n - 1);
  }
}
