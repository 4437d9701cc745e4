// The texts of the yarn viewer's status line and of the stretch limit's places. English is
// written; the locale files are empty until the language is written (a key missing there
// falls back to English).
import { STRETCH_SITE_TEXTS_EN } from '../sim-orchestration/api.ts';

const en: Record<string, string> = {
  'tesk_yarn_viewer.status.initializing': 'Initializing...',
  'tesk_yarn_viewer.status.unknittable': 'Chart cannot be knitted — {reason}',
  'tesk_yarn_viewer.status.round_short_rows':
    'Short rows in the round: the chart is valid, but 3D preview is not supported yet',
  'tesk_yarn_viewer.status.mesh_stats': '{nodes} nodes, {verts} verts, {tris} tris',
  'tesk_yarn_viewer.status.settling': 'Settling… {percent}%',
  'tesk_yarn_viewer.status.converged': 'Converged ({backend}, frame {frame})',
  'tesk_yarn_viewer.status.max_frames': 'Stopped at max frames ({backend}, {max})',
  'tesk_yarn_viewer.status.accepted_early': 'Accepted early (frame {frame})',
  'tesk_yarn_viewer.status.with_detail': '{status} · {detail}',
  'tesk_yarn_viewer.status.settled_mesh_only':
    'Settled as stitch mesh — yarn for round short rows arrives with the next milestone',
  'tesk_yarn_viewer.status.sim_starting': 'Starting yarn sim...',
  'tesk_yarn_viewer.status.sim_done': 'Done ({steps} steps, {contacts} contacts{overflow}, E={energy})',
  'tesk_yarn_viewer.status.sim_step': 'Step {done}/{total}{overflow} · {fps} fps',
  'tesk_yarn_viewer.status.sim_settled': 'Settled at step {done}/{total}',
  'tesk_yarn_viewer.status.sim_dropped':
    'Stopped at step {done}/{total}: a setting the yarn was built with changed. Run starts it anew.',
  'tesk_yarn_viewer.status.overflow': ', overflow={count}',
  'tesk_yarn_viewer.status.not_available': 'n/a',
  'tesk_yarn_viewer.status.cable_fit': 'cable {w}%w / {h}%h',
  'tesk_yarn_viewer.status.code_failed':
    "Part of the 3-D view's program could not be loaded, even after trying again. Close Morvale Tesk, open it again and start the yarn simulation.",
  'tesk_yarn_viewer.status.settle_not_started':
    'Settle cannot begin yet: the 3-D view has not finished starting. Wait a moment and press Settle again.',
  'tesk_yarn_viewer.status.settle_no_mesh':
    "Settle cannot begin: the fabric's mesh is not built. Mend the chart's problems, or exit the yarn simulation and start it again.",
  'tesk_yarn_viewer.status.settle_no_surface':
    'Settle cannot begin: the 3-D view has lost its drawing surface. Exit the yarn simulation and start it again.',
  'tesk_yarn_viewer.status.settle_no_gauge':
    'Settle cannot begin: the chart has no gauge. Set Stitches/in and Rows/in under Chart Setup.',
  ...STRETCH_SITE_TEXTS_EN,
};

export const translations: Record<string, Record<string, string>> = {
  en,
};
