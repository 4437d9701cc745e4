// The simulation export dialog's texts. English is written; the other languages fall back to it
// until their texts are written.
const en: Record<string, string> = {
  'tesk_sim_export.title': 'Export Simulation',
  'tesk_sim_export.preview.image_alt': 'Simulation image',
  'tesk_sim_export.preview.capturing': 'Capturing…',
  'tesk_sim_export.preview.building': 'Building preview…',
  'tesk_sim_export.group.format': 'Format',
  'tesk_sim_export.kind.image': 'Image',
  'tesk_sim_export.kind.3d': '3D',
  'tesk_sim_export.group.options': 'Options',
  'tesk_sim_export.label.file_type': 'File type',
  'tesk_sim_export.label.resolution': 'Resolution',
  'tesk_sim_export.resolution.low': 'Low',
  'tesk_sim_export.resolution.medium': 'Medium',
  'tesk_sim_export.resolution.high': 'High',
  'tesk_sim_export.label.output': 'Output',
  'tesk_sim_export.output.curves_usd': 'Curves · USD',
  'tesk_sim_export.output.curves_obj': 'Curves · OBJ',
  'tesk_sim_export.output.tubes_gltf': 'Tubes · glTF',
  'tesk_sim_export.label.tube_sides': 'Tube sides',
  'tesk_sim_export.action.export': 'Export {format}',
  'tesk_sim_export.action.cancel': 'Cancel',
};

export const translations: Record<string, Record<string, string>> = {
  en,
};
