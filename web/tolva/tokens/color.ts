// Colour arithmetic of the compound tables. It works on six-digit hex colours; anything else
// passes through (alpha also knows "rgb(...)").

function hexChannels(color: string): [number, number, number] | undefined {
  const match = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(color);
  return match ? [parseInt(match[1]!, 16), parseInt(match[2]!, 16), parseInt(match[3]!, 16)] : undefined;
}

export function withAlpha(color: string, alpha: number): string {
  if (alpha >= 1 || color === 'transparent') return color;
  const channels = hexChannels(color);
  if (channels) return `rgba(${channels.join(', ')}, ${alpha})`;
  const rgb = /^rgb\((.*)\)$/.exec(color);
  if (rgb) return `rgba(${rgb[1]}, ${alpha})`;
  return color;
}

export function darken(color: string, amount: number): string {
  const channels = hexChannels(color);
  if (!channels) return color;
  return `rgb(${channels.map((c) => Math.round(c * (1 - amount))).join(', ')})`;
}

export function lighten(color: string, amount: number): string {
  const channels = hexChannels(color);
  if (!channels) return color;
  return `rgb(${channels.map((c) => Math.round(c + (255 - c) * amount)).join(', ')})`;
}
