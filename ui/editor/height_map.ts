// Heights of every block of the document, measured where a block has been in the DOM and
// estimated elsewhere, plus the extra space a block may carry above it (the page view's page-start
// gap), which counts for offsets whether or not the block is in the DOM. Prefix sums live in a
// Fenwick tree so that the offset of a block, the block at an offset and an update each cost
// O(log n) on a 3,000-block script.

export class HeightMap {
  private heights: number[] = [];
  private extras: number[] = [];
  private tree: number[] = [0];
  private measured: boolean[] = [];

  get length(): number {
    return this.heights.length;
  }

  /** Replaces the whole map (after a rebuild or a structural change). */
  reset(heights: number[], measured?: boolean[], extras?: number[]): void {
    this.heights = heights.slice();
    this.measured = measured ? measured.slice() : heights.map(() => false);
    this.extras = extras ? extras.slice() : heights.map(() => 0);
    const n = heights.length;
    const tree = new Array<number>(n + 1).fill(0);
    for (let i = 1; i <= n; i++) {
      tree[i] += heights[i - 1] + (this.extras[i - 1] ?? 0);
      const parent = i + (i & -i);
      if (parent <= n) tree[parent] += tree[i];
    }
    this.tree = tree;
  }

  /** The block's own height, its extra space not included. */
  height(index: number): number {
    return this.heights[index] ?? 0;
  }

  /** The extra space above the block. */
  extra(index: number): number {
    return this.extras[index] ?? 0;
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
    this.add(index, delta);
  }

  setExtra(index: number, extra: number): void {
    if (index < 0 || index >= this.heights.length) return;
    const delta = extra - this.extras[index];
    if (delta === 0) return;
    this.extras[index] = extra;
    this.add(index, delta);
  }

  private add(index: number, delta: number): void {
    for (let i = index + 1; i < this.tree.length; i += i & -i) this.tree[i] += delta;
  }

  /** Sum of the heights (extras included) of the blocks before `index`. */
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
