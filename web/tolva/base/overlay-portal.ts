// A body-level fixed layer for what an element shows above everything else (dropdowns,
// keypad, tooltips, popovers, dialogs). Its root carries the overlay attribute, so the
// application treats events inside it as its own.

export interface OverlayPortalOptions {
  host: HTMLElement;
  rootClassName: string;
  contentClassName: string;
  overlayAttribute?: string;
  touchAction?: string;
  resolveZIndex?: () => string | number | undefined;
}

export class OverlayPortal {
  private m_root: HTMLDivElement | undefined;
  private m_content: HTMLDivElement | undefined;

  constructor(private readonly m_options: OverlayPortalOptions) {}

  ensureContent(): HTMLDivElement {
    if (this.m_content) return this.m_content;
    const { host, rootClassName, contentClassName } = this.m_options;
    const doc = host.ownerDocument;
    const root = doc.createElement('div');
    root.className = rootClassName;
    root.setAttribute(this.m_options.overlayAttribute ?? 'data-pv-overlay-root', '');
    Object.assign(root.style, {
      position: 'fixed',
      left: '0px',
      top: '0px',
      pointerEvents: 'none',
      touchAction: this.m_options.touchAction ?? 'none',
      webkitTapHighlightColor: 'transparent',
    });
    const zIndex = this.m_options.resolveZIndex?.();
    if (zIndex !== undefined && zIndex !== '') root.style.zIndex = String(zIndex);
    const content = doc.createElement('div');
    content.className = contentClassName;
    content.style.pointerEvents = 'auto';
    root.append(content);
    doc.body.append(root);
    this.m_root = root;
    this.m_content = content;
    return content;
  }

  getContent(): HTMLDivElement | undefined {
    return this.m_content;
  }

  destroy(): void {
    this.m_root?.remove();
    this.m_root = undefined;
    this.m_content = undefined;
  }

  contains(eventPath: EventTarget[]): boolean {
    if (!this.m_root) return false;
    return eventPath.includes(this.m_options.host) || eventPath.includes(this.m_root);
  }

  setPosition(x: number, y: number): void {
    if (!this.m_root) return;
    this.m_root.style.left = `${Math.round(x)}px`;
    this.m_root.style.top = `${Math.round(y)}px`;
  }

  setContentWidth(width: number): void {
    if (this.m_content) this.m_content.style.width = `${Math.max(0, Math.round(width))}px`;
  }

  // Portalled content lives outside the host's tree; copy the host's variables onto the root
  // so that it still sees them.
  syncHostCssVars(prefix: string): void {
    if (!this.m_root) return;
    const computed = getComputedStyle(this.m_options.host);
    for (let i = 0; i < computed.length; i++) {
      const name = computed.item(i);
      if (name.startsWith('--') && name.startsWith(prefix)) {
        this.m_root.style.setProperty(name, computed.getPropertyValue(name));
      }
    }
  }
}
