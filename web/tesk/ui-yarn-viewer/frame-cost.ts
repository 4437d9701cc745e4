// What the view's full yarn frames cost, and whether that is too much to draw one per frame
// while the picture moves. A renderer's name does not always say it draws in software (a
// webview may mask it, the native engine may name no device, and a masked name cannot be told
// from a real one), so the view times some of its own full frames to completion and draws the
// cheap moving frame while the picture moves once they run over the budget.
//
// Timing a frame to completion waits for the device, so only a sample is timed: the first
// few, then one in SAMPLE_EVERY while frames are cheap. Once they are over the budget every full
// frame is timed, since those come only when the picture rests.

export const FRAME_BUDGET_MS = 50;
// The verdict follows the last RECENT timed frames, and changes only when MAJORITY of them
// agree: one slow frame (shaders compiling, a page busy elsewhere) does not flip it.
const RECENT = 3;
const MAJORITY = 2;
export const SAMPLE_EVERY = 16;

export class FrameCost {
  private recent: number[] = [];
  private sinceTimed = 0;
  private over = false;

  // Tests set it to force a verdict.
  constructor(public budgetMs = FRAME_BUDGET_MS) {}

  /** Whether full frames cost more than the budget, so moving frames should be cheap ones. */
  get overBudget(): boolean {
    return this.over;
  }

  /** Called once per full frame before it is drawn: whether to time it to completion. */
  shouldTime(): boolean {
    this.sinceTimed++;
    if (this.over || this.recent.length < RECENT || this.sinceTimed >= SAMPLE_EVERY) {
      this.sinceTimed = 0;
      return true;
    }
    return false;
  }

  /** Takes the duration of a timed full frame. */
  record(ms: number): void {
    this.recent.push(ms);
    if (this.recent.length > RECENT) this.recent.shift();
    const count = (test: (ms: number) => boolean) => this.recent.filter(test).length;
    // Back to full frames only well under the budget, so a cost near it does not flip every frame.
    if (!this.over && count((d) => d > this.budgetMs) >= MAJORITY) this.over = true;
    else if (this.over && count((d) => d < this.budgetMs / 2) >= MAJORITY) this.over = false;
  }

  /** The picture's size changed, and with it the cost: time the next few frames afresh. */
  restart(): void {
    this.recent = [];
    this.sinceTimed = 0;
  }
}
