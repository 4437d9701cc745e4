// The nine categories of the built-in patterns, in the order the library shows them.
export interface PatternCategory {
  readonly id: string;
  readonly label: string;
}

export const patternCategories: readonly PatternCategory[] = Object.freeze([
  { id: 'basics', label: 'Basics' },
  { id: 'ribbing', label: 'Ribbing' },
  { id: 'welts', label: 'Welts & Ridges' },
  { id: 'checks', label: 'Checks & Baskets' },
  { id: 'seed', label: 'Seed & Moss' },
  { id: 'diamonds', label: 'Diamonds & Brocade' },
  { id: 'chevrons', label: 'Chevrons & Diagonals' },
  { id: 'cables', label: 'Cables' },
  { id: 'brioche', label: 'Brioche' },
]);
