// The vocabulary of icon names in the whole web client: every control that takes an icon
// takes one of these.
export const ICON_NAMES = [
  'account', 'add', 'add_photo_alternate', 'align_horizontal_center', 'align_horizontal_left',
  'align_horizontal_right', 'align_justify', 'align_vertical_bottom', 'align_vertical_center',
  'align_vertical_top', 'alpha_locked', 'animation', 'arrangement', 'arrow_back', 'arrow_downward',
  'arrow_forward', 'arrow_outward', 'arrow_upward', 'artboard', 'autorenew', 'blur_linear', 'bool_difference',
  'bool_intersect', 'bool_union', 'bool_xor', 'brush', 'brush_hub', 'brush_set', 'bucket', 'cache', 'canvas',
  'check', 'check_circle', 'chevron_down', 'chevron_left', 'chevron_right', 'chevron_up', 'circle',
  'clip_to_below', 'close', 'cloud', 'cloud_off', 'cloud_upload', 'color', 'colorize', 'colorize_specific',
  'copy', 'crop', 'cut', 'delete', 'delete_forever', 'deselect', 'direct_selector', 'discord',
  'distribute_horizontal', 'distribute_vertical', 'download', 'duplicate', 'edit', 'ellipse', 'eraser',
  'error', 'eye_dropper', 'file_upload', 'fit_screen', 'flip_horizontal', 'flip_vertical', 'folder',
  'folder_open', 'format_paint', 'fx', 'grid_4x4', 'grid_guides', 'hand', 'help_center', 'hexagon',
  'histogram', 'home', 'image', 'info', 'invert', 'join', 'lasso', 'layers', 'layers_clear', 'line', 'link',
  'linked', 'locked', 'menu', 'merge_down', 'merge_selection', 'more_horiz', 'more_vert', 'mouse_input',
  'offset', 'open_in_new', 'palette', 'paste', 'pattern_bucket', 'pen', 'pentagon', 'pets', 'placeholder',
  'play_tracker', 'polyline', 'provenance', 'question', 'rectangle', 'redo', 'repeat_pen', 'reset',
  'reset_view', 'restore', 'rotate', 'save', 'save_temporary', 'search', 'search_off', 'select', 'selector',
  'settings', 'settings_brush', 'spiral', 'split', 'square', 'stack_group', 'stack_ungroup', 'stamp', 'star',
  'star_filled', 'stop', 'subtract', 'surgical', 'swap_wiggly', 'text', 'transform', 'triangle', 'undo',
  'upload', 'vector_trace', 'view', 'view_list', 'visibility', 'visibility_off', 'warning', 'zoom', 'zoom_in',
] as const;

export type IconName = (typeof ICON_NAMES)[number];

const NAMES: ReadonlySet<string> = new Set(ICON_NAMES);

export function isIconName(name: string): name is IconName {
  return NAMES.has(name);
}
