// Where each icon's artwork comes from, read only when the icon table is generated: a glyph
// of the Material Symbols set (960-unit grid, filled style), a glyph of the Material Icons set
// (24-unit grid), or shapes drawn here in a box of their own.
import type { IconName } from './icon-names.ts';

export type SvgTag = 'path' | 'circle' | 'rect';
export type IconNode = readonly [SvgTag, Readonly<Record<string, string>>];

export type IconSource =
  // A Material Symbols glyph; `extra` adds further paths on the same grid.
  | { set: 'symbols'; glyph: string; extra?: readonly IconNode[]; plainFill?: boolean }
  // A Material Icons glyph, behind the set's transparent background square.
  | { set: 'icons'; glyph: string }
  // Shapes drawn here: `box` is the view box, "0 0 <w> <h>".
  | { set: 'drawn'; box: string; nodes: readonly IconNode[] };

const symbol = (glyph: string): IconSource => ({ set: 'symbols', glyph });
const icon = (glyph: string): IconSource => ({ set: 'icons', glyph });
const path = (d: string, extra: Readonly<Record<string, string>> = {}): IconNode => ['path', { d, ...extra }];
const evenOdd = (d: string): IconNode => path(d, { 'fill-rule': 'evenodd' });

// The two squares of the boolean operations in their 128 by 144 box.
const SQUARE_A = 'M8 12H84V88H8Z';
const SQUARE_B = 'M44 56H120V132H44Z';
const FRAME_A = 'M8 12H84V88H8Z M14 18V82H78V18Z';
const FRAME_B = 'M44 56H120V132H44Z M50 62V126H114V62Z';
const OVERLAP = 'M44 56H84V88H44Z';
const BOOL_BOX = '0 0 128 144';

export const ICON_SOURCES: Readonly<Record<IconName, IconSource>> = {
  account: symbol('account_circle'),
  add: icon('add'),
  add_photo_alternate: icon('add_photo_alternate'),
  align_horizontal_center: symbol('align_horizontal_center'),
  align_horizontal_left: symbol('align_horizontal_left'),
  align_horizontal_right: symbol('align_horizontal_right'),
  align_justify: symbol('format_align_justify'),
  align_vertical_bottom: symbol('align_vertical_bottom'),
  align_vertical_center: symbol('align_vertical_center'),
  align_vertical_top: symbol('align_vertical_top'),
  alpha_locked: symbol('lock'),
  animation: symbol('animation'),
  arrangement: symbol('stacks'),
  arrow_back: symbol('arrow_back'),
  arrow_downward: icon('arrow_downward'),
  arrow_forward: symbol('arrow_forward'),
  arrow_outward: symbol('arrow_outward'),
  arrow_upward: icon('arrow_upward'),
  artboard: symbol('dashboard'),
  autorenew: symbol('autorenew'),
  blur_linear: icon('blur_linear'),
  bool_difference: { set: 'drawn', box: BOOL_BOX, nodes: [path('M8 12H84V56H44V88H8Z'), evenOdd(FRAME_B)] },
  bool_intersect: { set: 'drawn', box: BOOL_BOX, nodes: [evenOdd(FRAME_A), evenOdd(FRAME_B), path(OVERLAP)] },
  bool_union: { set: 'drawn', box: BOOL_BOX, nodes: [path('M8 12H84V56H120V132H44V88H8Z')] },
  bool_xor: { set: 'drawn', box: BOOL_BOX, nodes: [evenOdd(`${SQUARE_A} ${SQUARE_B}`)] },
  brush: icon('brush'),
  brush_hub: {
    set: 'drawn',
    box: '0 0 22 16',
    nodes: [
      ['circle', { cx: '11', cy: '8', r: '3.5' }],
      ['circle', { cx: '3.5', cy: '8', r: '2.5' }],
      ['circle', { cx: '18.5', cy: '8', r: '2.5' }],
      ['circle', { cx: '11', cy: '2', r: '1.75' }],
      ['circle', { cx: '11', cy: '14', r: '1.75' }],
    ],
  },
  brush_set: {
    set: 'drawn',
    box: '0 0 22.73 21.65',
    nodes: [
      ['circle', { cx: '5.5', cy: '16', r: '4.5' }],
      ['circle', { cx: '13.5', cy: '11.5', r: '3.25' }],
      ['circle', { cx: '19.23', cy: '5', r: '2.25' }],
    ],
  },
  bucket: symbol('format_color_fill'),
  cache: symbol('cached'),
  canvas: symbol('draw'),
  check: symbol('check'),
  check_circle: symbol('check_circle'),
  chevron_down: symbol('keyboard_arrow_down'),
  chevron_left: symbol('chevron_left'),
  chevron_right: symbol('chevron_right'),
  chevron_up: symbol('keyboard_arrow_up'),
  circle: symbol('circle'),
  clip_to_below: symbol('vertical_align_bottom'),
  close: symbol('close'),
  cloud: symbol('cloud'),
  cloud_off: symbol('cloud_off'),
  cloud_upload: symbol('cloud_upload'),
  color: symbol('palette'),
  colorize: icon('colorize'),
  colorize_specific: symbol('colorize'),
  copy: symbol('content_copy'),
  crop: symbol('crop'),
  cut: symbol('content_cut'),
  delete: icon('delete'),
  delete_forever: symbol('delete_forever'),
  deselect: symbol('deselect'),
  direct_selector: symbol('arrow_selector_tool'),
  discord: {
    set: 'drawn',
    box: '0 0 126.644 96',
    // A plain chat bubble stands under this name.
    nodes: [
      evenOdd(
        'M18 6H108.6A14 14 0 0 1 122.6 20V62A14 14 0 0 1 108.6 76H52L28 92V76H18A14 14 0 0 1 4 62V20A14 14 0 0 1 18 6Z M34 41a9 9 0 1 0 18 0a9 9 0 1 0-18 0Z M74.6 41a9 9 0 1 0 18 0a9 9 0 1 0-18 0Z',
      ),
    ],
  },
  distribute_horizontal: symbol('horizontal_distribute'),
  distribute_vertical: symbol('vertical_distribute'),
  download: icon('download'),
  duplicate: symbol('library_add'),
  edit: symbol('edit'),
  ellipse: symbol('circle'),
  eraser: {
    set: 'drawn',
    box: '0 0 20 20',
    nodes: [
      evenOdd(
        'M11.3 2.3a1.5 1.5 0 0 1 2.1 0l4.3 4.3a1.5 1.5 0 0 1 0 2.1L10 16.4H5.6L2.3 13.1a1.5 1.5 0 0 1 0-2.1Z M7.4 8.4L4.1 11.7 7.2 14.8h2.1l2.4-2.1Z',
      ),
      path('M11 16.4H18V18H11Z'),
    ],
  },
  error: symbol('error'),
  eye_dropper: symbol('colorize'),
  file_upload: icon('file_upload'),
  fit_screen: symbol('fit_screen'),
  flip_horizontal: symbol('flip'),
  flip_vertical: symbol('flip'),
  folder: symbol('folder'),
  folder_open: symbol('folder_open'),
  format_paint: icon('format_paint'),
  fx: symbol('function'),
  grid_4x4: symbol('grid_4x4'),
  grid_guides: symbol('grid_guides'),
  hand: symbol('pan_tool'),
  help_center: symbol('help_center'),
  hexagon: symbol('hexagon'),
  histogram: symbol('bar_chart'),
  home: symbol('home'),
  image: symbol('image'),
  info: symbol('info'),
  invert: symbol('invert_colors'),
  join: symbol('join'),
  lasso: symbol('lasso_select'),
  layers: symbol('layers'),
  layers_clear: symbol('layers_clear'),
  line: symbol('pen_size_2'),
  link: symbol('link'),
  linked: symbol('add_link'),
  locked: symbol('lock'),
  menu: symbol('menu'),
  merge_down: symbol('merge'),
  merge_selection: symbol('select_all'),
  more_horiz: symbol('more_horiz'),
  more_vert: symbol('more_vert'),
  mouse_input: symbol('mouse'),
  offset: symbol('move'),
  open_in_new: symbol('open_in_new'),
  palette: symbol('palette'),
  paste: symbol('content_paste'),
  pattern_bucket: symbol('texture'),
  pen: symbol('stylus'),
  pentagon: symbol('pentagon'),
  pets: symbol('pets'),
  placeholder: symbol('check_box_outline_blank'),
  play_tracker: symbol('play_circle'),
  polyline: symbol('polyline'),
  provenance: { set: 'symbols', glyph: 'history', plainFill: true },
  question: symbol('help'),
  rectangle: symbol('rectangle'),
  redo: icon('redo'),
  repeat_pen: {
    set: 'symbols',
    glyph: 'repeat',
    // A small pen over the repeat arrows.
    extra: [
      path('M560-520v-50l180-180 50 50-180 180h-50Zm250-200-50-50 32-32q8-8 19-8t19 8l12 12q8 8 8 19t-8 19l-32 32Z'),
    ],
  },
  reset: symbol('restart_alt'),
  reset_view: symbol('center_focus_strong'),
  restore: symbol('settings_backup_restore'),
  rotate: symbol('rotate_right'),
  save: icon('save'),
  save_temporary: symbol('save_as'),
  search: symbol('search'),
  search_off: symbol('search_off'),
  select: symbol('select'),
  selector: symbol('arrow_selector_tool'),
  settings: symbol('settings'),
  settings_brush: {
    set: 'drawn',
    box: '0 0 20.4 19.97',
    nodes: [
      evenOdd(
        'M8.2 1h2.4l.4 2.2 1.5.7 1.9-1.3 1.7 1.7-1.3 1.9.7 1.5 2.2.4v2.4l-2.2.4-.7 1.5 1.3 1.9-1.7 1.7-1.9-1.3-1.5.7-.4 2.2H8.2l-.4-2.2-1.5-.7-1.9 1.3-1.7-1.7 1.3-1.9-.7-1.5L1 10.6V8.2l2.2-.4.7-1.5-1.3-1.9 1.7-1.7 1.9 1.3 1.5-.7Z M9.4 6.4a3 3 0 1 0 0 6 3 3 0 1 0 0-6Z',
      ),
      path('M15.2 13.6l4.2 4.2a1.2 1.2 0 0 1-1.7 1.7l-4.2-4.2Z'),
    ],
  },
  spiral: {
    set: 'drawn',
    box: '0 0 24 24',
    // In the 24-unit format, but a stroked line rather than a filled shape.
    nodes: [
      path('M0 0h24v24H0z', { fill: 'none' }),
      path(
        'M12 12a1 1 0 0 1 1 1a2 2 0 0 1-2 2a3 3 0 0 1-3-3a4 4 0 0 1 4-4a5 5 0 0 1 5 5a6 6 0 0 1-6 6a7 7 0 0 1-7-7a8 8 0 0 1 8-8',
        {
          fill: 'none',
          stroke: 'currentColor',
          'stroke-width': '2',
          'stroke-linecap': 'round',
        },
      ),
    ],
  },
  split: symbol('call_split'),
  square: symbol('square'),
  stack_group: symbol('stack'),
  stack_ungroup: symbol('stack_off'),
  stamp: symbol('approval'),
  star: symbol('star'),
  star_filled: icon('star'),
  stop: symbol('stop'),
  subtract: symbol('remove'),
  surgical: symbol('healing'),
  swap_wiggly: symbol('swap_horiz'),
  text: symbol('text_fields'),
  transform: symbol('transform'),
  triangle: symbol('change_history'),
  undo: icon('undo'),
  upload: symbol('upload'),
  vector_trace: symbol('gesture'),
  view: symbol('grid_view'),
  view_list: symbol('view_list'),
  visibility: icon('visibility'),
  visibility_off: symbol('visibility_off'),
  warning: symbol('warning'),
  zoom: symbol('search'),
  zoom_in: symbol('zoom_in'),
};
