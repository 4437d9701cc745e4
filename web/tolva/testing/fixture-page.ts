// A page for the design system's browser tests: it exposes the design system on window and
// defines two small elements to exercise the base class.
import { html } from 'lit';
import * as tolva from '../index.ts';

class TrapFixture extends tolva.TolvaElement {
  protected override render() {
    return html`<button id="a">A</button><button id="b">B</button><button id="c">C</button>`;
  }
}

class EmptyFixture extends tolva.TolvaElement {
  protected override render() {
    return html`<p>Nothing to focus here.</p>`;
  }
}

tolva.defineTolvaElements();
customElements.define('fixture-trap', TrapFixture);
customElements.define('fixture-empty', EmptyFixture);

declare global {
  interface Window {
    tolva: typeof tolva;
  }
}
window.tolva = tolva;
