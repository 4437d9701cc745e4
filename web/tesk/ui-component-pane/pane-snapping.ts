// Edge snapping while a pane is dragged. Each axis snaps to the nearer rail once the pane comes
// within `enter` of it and lets go only beyond `exit`, so a pane held near a rail does not
// flicker between snapped and free.
export type SnapSide = 'start' | 'end' | null;

export interface SnapLimits {
  enter: number;
  exit: number;
}

// distStart: the pane's leading edge to the leading rail; distEnd: its trailing edge to the
// trailing rail. The leading side wins a tie.
export function snapAxis(current: SnapSide, distStart: number, distEnd: number, limits: SnapLimits): SnapSide {
  const distance = (side: 'start' | 'end') => Math.abs(side === 'start' ? distStart : distEnd);
  if (current !== null) {
    if (distance(current) <= limits.exit) return current;
    const opposite = current === 'start' ? 'end' : 'start';
    return distance(opposite) <= limits.enter ? opposite : null;
  }
  const nearer = distance('start') <= distance('end') ? 'start' : 'end';
  return distance(nearer) <= limits.enter ? nearer : null;
}

export interface Frame {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface DragSnapState {
  h: SnapSide;
  v: SnapSide;
}

// The dragged pane's page position after snapping, and the sides it now holds. `x`, `y` are
// where the pointer would put the pane's top left corner; `frame` is the viewport's box.
export function snapDraggedPane(
  state: DragSnapState,
  pane: { x: number; y: number; w: number; h: number },
  frame: Frame,
  rail: number,
  limits: SnapLimits,
): { x: number; y: number; state: DragSnapState } {
  const h = snapAxis(state.h, pane.x - (frame.left + rail), frame.right - rail - (pane.x + pane.w), limits);
  const v = snapAxis(state.v, pane.y - (frame.top + rail), frame.bottom - rail - (pane.y + pane.h), limits);
  const x = h === 'start' ? frame.left + rail : h === 'end' ? frame.right - rail - pane.w : pane.x;
  const y = v === 'start' ? frame.top + rail : v === 'end' ? frame.bottom - rail - pane.h : pane.y;
  return { x, y, state: { h, v } };
}
