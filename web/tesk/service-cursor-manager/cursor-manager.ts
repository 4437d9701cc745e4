// Resolves the page cursor from the source stack, the active tool's policy and the named
// assets, and writes it through the cursor target only when it changes.
import type { Modifiers } from '../system-input-manager/api.ts';
import type { CursorAsset, CursorClaim, CursorManager, CursorPolicy, CursorSpec } from './api.ts';

export const DEFAULT_CURSOR = 'default';

// A 16 x 16 circular arrow, hot spot in its centre.
export const ROTATION_CURSOR: CursorAsset = {
  url:
    'data:image/svg+xml,' +
    encodeURIComponent(
      '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">' +
        '<path d="M13 8a5 5 0 1 1-1.5-3.6" fill="none" stroke="#fff" stroke-width="3.5" stroke-linecap="round"/>' +
        '<path d="M13 8a5 5 0 1 1-1.5-3.6" fill="none" stroke="#000" stroke-width="1.5" stroke-linecap="round"/>' +
        '<path d="M14.5 1.5v5h-5z" fill="#000" stroke="#fff" stroke-width="1" stroke-linejoin="round"/>' +
        '</svg>',
    ),
  x: 8,
  y: 8,
};

export interface CursorManagerDeps {
  setCursor(cursor: string): void;
  // The tool in effect, the override (Space's pan) first.
  activeTool(): string;
  modifiers(): Modifiers;
}

// Newest last; a source has at most one entry.
interface StackEntry {
  sourceId: string;
  cursor: string;
}

const isHotSpot = (value: unknown) => typeof value === 'number' && Number.isFinite(value);

function requireSource(sourceId: string): void {
  if (typeof sourceId !== 'string' || sourceId === '') throw new Error('cursor-manager: sourceId required');
}

export class CursorManagerImpl implements CursorManager {
  private stack: StackEntry[] = [];
  private readonly policies = new Map<string, CursorPolicy>();
  private readonly assets = new Map<string, CursorAsset>();
  private enabled = true;
  private lastCursor: string | undefined;
  private lastTool: string | undefined;

  constructor(private readonly deps: CursorManagerDeps) {}

  resolve(spec: CursorSpec): string {
    if (typeof spec === 'string') return spec;
    const fallback = spec.fallback ?? DEFAULT_CURSOR;
    if ('asset' in spec) {
      const asset = this.assets.get(spec.asset);
      if (!asset) throw new Error(`cursor-manager: unknown asset ${spec.asset}`);
      return `url(${asset.url}) ${asset.x} ${asset.y}, ${fallback}`;
    }
    if (typeof spec.url !== 'string' || spec.url === '' || !isHotSpot(spec.x) || !isHotSpot(spec.y))
      throw new Error('cursor-manager: invalid inline cursor spec');
    return `url(${spec.url}) ${spec.x} ${spec.y}, ${fallback}`;
  }

  set(sourceId: string, cursor: CursorSpec): void {
    requireSource(sourceId);
    const resolved = this.resolve(cursor);
    // A source answering a tool change may hear of it before this manager does.
    this.followTool();
    this.stack = this.stack.filter((entry) => entry.sourceId !== sourceId);
    this.stack.push({ sourceId, cursor: resolved });
    this.update();
  }

  clear(sourceId: string): void {
    requireSource(sourceId);
    this.stack = this.stack.filter((entry) => entry.sourceId !== sourceId);
    this.update();
  }

  claim(sourceId: string, cursor: CursorSpec): CursorClaim {
    this.set(sourceId, cursor);
    let released = false;
    return {
      release: () => {
        if (released) return;
        released = true;
        this.clear(sourceId);
      },
    };
  }

  setEnabled(enabled: boolean): void {
    this.enabled = enabled;
    this.update(true);
  }

  registerPolicy(toolId: string, policy: CursorPolicy): () => void {
    if (typeof toolId !== 'string' || toolId === '' || typeof policy !== 'function')
      throw new Error('cursor-manager: invalid policy registration');
    this.policies.set(toolId, policy);
    this.update();
    return () => {
      if (this.policies.get(toolId) !== policy) return;
      this.policies.delete(toolId);
      this.update();
    };
  }

  hasPolicy(toolId: string): boolean {
    return this.policies.has(toolId);
  }

  registerAsset(name: string, asset: CursorAsset): void {
    if (
      typeof name !== 'string' ||
      name === '' ||
      typeof asset?.url !== 'string' ||
      asset.url === '' ||
      !isHotSpot(asset.x) ||
      !isHotSpot(asset.y)
    )
      throw new Error('cursor-manager: invalid asset registration');
    this.assets.set(name, { url: asset.url, x: asset.x, y: asset.y });
  }

  unregisterAsset(name: string): void {
    this.assets.delete(name);
  }

  // Runs on every operation, tool change and key press or release.
  update(force = false): void {
    const tool = this.followTool();
    let cursor = DEFAULT_CURSOR;
    if (this.enabled && !force) {
      // With the stack empty the tool decides, also right after its last source let go: keeping
      // the last cursor written there would leave a released cursor on the page.
      const newest = this.stack.at(-1);
      const spec = newest ? newest.cursor : (this.policies.get(tool)?.({ modifiers: this.deps.modifiers() }) ?? null);
      cursor = spec === null ? DEFAULT_CURSOR : this.resolve(spec);
    }
    if (cursor === this.lastCursor) return;
    this.lastCursor = cursor;
    this.deps.setCursor(cursor);
  }

  // A cursor pushed for one tool does not outlive it.
  private followTool(): string {
    const tool = this.deps.activeTool();
    if (this.lastTool !== undefined && tool !== this.lastTool) this.stack = [];
    this.lastTool = tool;
    return tool;
  }

  // Deactivation: nothing stays pushed and the page shows the default cursor.
  reset(): void {
    this.stack = [];
    this.lastCursor = DEFAULT_CURSOR;
    this.deps.setCursor(DEFAULT_CURSOR);
  }
}
