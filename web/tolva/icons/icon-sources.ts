// Where each icon's artwork comes from, read only when the icon table is generated: a
// standard glyph of the lucide-static package by its name, a few glyphs combined, or
// strokes drawn here on the same 24-unit grid (2-unit round strokes).
import type { IconName } from './icon-names.ts';

export type SvgTag = 'path' | 'circle' | 'rect' | 'line' | 'polyline' | 'polygon' | 'ellipse';
export type IconNode = readonly [SvgTag, Readonly<Record<string, string>>];

// A glyph, shrunk by `scale` and moved to `at` (its top-left corner on the 24-unit grid).
export interface GlyphPart {
  glyph: string;
  scale?: number;
  at?: readonly [number, number];
}
export interface DrawnPart {
  nodes: readonly IconNode[];
}
export interface IconSource {
  parts: readonly (GlyphPart | DrawnPart)[];
  // Filled shapes instead of outlines.
  filled?: boolean;
}

const glyph = (name: string): IconSource => ({ parts: [{ glyph: name }] });
const drawn = (...nodes: IconNode[]): IconSource => ({ parts: [{ nodes }] });
const path = (d: string): IconNode => ['path', { d }];
const circle = (cx: number, cy: number, r: number): IconNode => ['circle', { cx: `${cx}`, cy: `${cy}`, r: `${r}` }];

// A tool glyph with a small badge glyph at its lower right.
const badged = (tool: string, badge: string): IconSource => ({
  parts: [
    { glyph: tool, scale: 0.75, at: [0, 0] },
    { glyph: badge, scale: 0.45, at: [13, 13] },
  ],
});

export const ICON_SOURCES: Readonly<Record<IconName, IconSource>> = {
  account: glyph('circle-user'),
  add: glyph('plus'),
  add_photo_alternate: glyph('image-plus'),
  align_horizontal_center: glyph('align-center-vertical'),
  align_horizontal_left: glyph('align-start-vertical'),
  align_horizontal_right: glyph('align-end-vertical'),
  align_justify: glyph('text-align-justify'),
  align_vertical_bottom: glyph('align-end-horizontal'),
  align_vertical_center: glyph('align-center-horizontal'),
  align_vertical_top: glyph('align-start-horizontal'),
  // A transparency checker with a lock.
  alpha_locked: {
    parts: [
      { nodes: [['rect', { x: '2', y: '2', width: '13', height: '13', rx: '2' }], path('M8.5 2v13M2 8.5h13')] },
      { glyph: 'lock', scale: 0.5, at: [12, 11.5] },
    ],
  },
  animation: glyph('film'),
  arrangement: glyph('bring-to-front'),
  arrow_back: glyph('arrow-left'),
  arrow_downward: glyph('arrow-down'),
  arrow_forward: glyph('arrow-right'),
  arrow_outward: glyph('arrow-up-right'),
  arrow_upward: glyph('arrow-up'),
  artboard: glyph('frame'),
  autorenew: glyph('refresh-cw'),
  // Dots fading out to one side, above a base line.
  blur_linear: drawn(
    circle(5, 5, 1.5),
    circle(11, 5, 1),
    circle(17, 5, 0.5),
    circle(5, 11, 1.5),
    circle(11, 11, 1),
    circle(17, 11, 0.5),
    path('M3 18h18'),
  ),
  bool_difference: glyph('squares-subtract'),
  bool_intersect: glyph('squares-intersect'),
  bool_union: glyph('squares-unite'),
  bool_xor: glyph('squares-exclude'),
  brush: glyph('brush'),
  brush_hub: badged('paintbrush', 'layout-grid'),
  // Two flat brushes side by side.
  brush_set: {
    parts: [
      { glyph: 'paintbrush-vertical', scale: 0.8, at: [-2.5, 2.4] },
      { glyph: 'paintbrush-vertical', scale: 0.8, at: [7.3, 2.4] },
    ],
  },
  bucket: glyph('paint-bucket'),
  cache: glyph('database'),
  canvas: glyph('presentation'),
  check: glyph('check'),
  check_circle: glyph('circle-check'),
  chevron_down: glyph('chevron-down'),
  chevron_left: glyph('chevron-left'),
  chevron_right: glyph('chevron-right'),
  chevron_up: glyph('chevron-up'),
  circle: glyph('circle'),
  clip_to_below: glyph('square-stack'),
  close: glyph('x'),
  cloud: glyph('cloud'),
  cloud_off: glyph('cloud-off'),
  cloud_upload: glyph('cloud-upload'),
  color: glyph('droplet'),
  colorize: glyph('pipette'),
  colorize_specific: badged('pipette', 'crosshair'),
  copy: glyph('copy'),
  crop: glyph('crop'),
  cut: glyph('scissors'),
  delete: glyph('trash'),
  // A bin with a cross in it.
  delete_forever: drawn(
    path('M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6'),
    path('M3 6h18'),
    path('M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2'),
    path('m9.5 11 5 6'),
    path('m14.5 11-5 6'),
  ),
  deselect: glyph('square-dashed-x'),
  direct_selector: glyph('mouse-pointer-2'),
  // A neutral chat bubble in place of a chat service's logo.
  discord: glyph('message-circle'),
  distribute_horizontal: glyph('align-horizontal-distribute-center'),
  distribute_vertical: glyph('align-vertical-distribute-center'),
  download: glyph('download'),
  duplicate: glyph('copy-plus'),
  edit: glyph('pencil'),
  ellipse: glyph('ellipse'),
  eraser: glyph('eraser'),
  error: glyph('circle-exclamation-point'),
  eye_dropper: glyph('pipette'),
  file_upload: glyph('file-up'),
  fit_screen: glyph('fullscreen'),
  flip_horizontal: glyph('square-axis-dashed-vertical'),
  flip_vertical: glyph('square-axis-dashed-horizontal'),
  folder: glyph('folder'),
  folder_open: glyph('folder-open'),
  format_paint: glyph('paint-roller'),
  fx: glyph('square-function'),
  // Four by four cells.
  grid_4x4: drawn(
    ['rect', { x: '3', y: '3', width: '18', height: '18', rx: '2' }],
    path('M3 7.5h18M3 12h18M3 16.5h18M7.5 3v18M12 3v18M16.5 3v18'),
  ),
  grid_guides: glyph('grid-lines'),
  hand: glyph('hand'),
  help_center: glyph('circle-question-mark'),
  hexagon: glyph('hexagon'),
  histogram: glyph('chart-column'),
  home: glyph('house'),
  image: glyph('image'),
  info: glyph('info'),
  invert: glyph('contrast'),
  join: glyph('blend'),
  lasso: glyph('lasso'),
  layers: glyph('layers'),
  layers_clear: { parts: [{ glyph: 'layers' }, { nodes: [path('m2 2 20 20')] }] },
  line: glyph('slash'),
  link: glyph('link'),
  linked: glyph('link-horizontal'),
  locked: glyph('lock'),
  menu: glyph('menu'),
  merge_down: glyph('layers-arrow-down'),
  merge_selection: glyph('combine'),
  more_horiz: glyph('ellipsis'),
  more_vert: glyph('ellipsis-vertical'),
  mouse_input: glyph('mouse'),
  offset: glyph('square-square'),
  open_in_new: glyph('external-link'),
  palette: glyph('palette'),
  paste: glyph('clipboard-paste'),
  pattern_bucket: badged('paint-bucket', 'grid-2x2'),
  pen: glyph('pen'),
  pentagon: glyph('pentagon'),
  pets: glyph('paw-print'),
  placeholder: glyph('circle-dashed'),
  play_tracker: glyph('list-video'),
  // A line through three corners, with its points marked.
  polyline: drawn(
    path('M4 18 9 8l5 7 6-10'),
    circle(4, 18, 1.5),
    circle(9, 8, 1.5),
    circle(14, 15, 1.5),
    circle(20, 5, 1.5),
  ),
  provenance: glyph('file-badge'),
  question: glyph('question-mark'),
  rectangle: glyph('rectangle-horizontal'),
  redo: glyph('redo-2'),
  repeat_pen: badged('pen', 'repeat-2'),
  reset: glyph('rotate-ccw'),
  reset_view: glyph('scan'),
  restore: glyph('rotate-ccw-clock'),
  rotate: glyph('rotate-cw'),
  save: glyph('save'),
  save_temporary: glyph('save-all'),
  search: glyph('search'),
  search_off: glyph('search-slash'),
  select: glyph('square-dashed'),
  selector: glyph('mouse-pointer'),
  settings: glyph('settings'),
  settings_brush: badged('paintbrush', 'settings'),
  // Half circles of growing radius about two alternating centres.
  spiral: drawn(path('M12 11a2 2 0 0 1 4 0a4 4 0 0 1-8 0a6 6 0 0 1 12 0a8 8 0 0 1-16 0')),
  split: glyph('split'),
  square: glyph('square'),
  stack_group: glyph('group'),
  stack_ungroup: glyph('ungroup'),
  stamp: glyph('stamp'),
  star: glyph('star'),
  star_filled: { parts: [{ glyph: 'star' }], filled: true },
  stop: glyph('circle-stop'),
  subtract: glyph('minus'),
  surgical: glyph('slice'),
  swap_wiggly: glyph('arrow-right-left'),
  text: glyph('type'),
  transform: glyph('scaling'),
  triangle: glyph('triangle'),
  undo: glyph('undo-2'),
  upload: glyph('upload'),
  vector_trace: glyph('spline-pointer'),
  view: glyph('view'),
  view_list: glyph('list'),
  visibility: glyph('eye'),
  visibility_off: glyph('eye-off'),
  warning: glyph('triangle-exclamation-point'),
  zoom: glyph('scan-search'),
  zoom_in: glyph('zoom-in'),
};
