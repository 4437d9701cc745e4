// English texts of the chart problems: one message per problem kind, the course words that
// row parameters are shown with, and the badge's labels. The plug-in's manifest carries this
// table (and the other locales' tables with the same keys).

export const PROBLEM_KEY_PREFIX = 'tesk_problems.msg.';

const MESSAGES: Readonly<Record<string, string>> = {
  repeat_multiplier_invalid: '{row} has repeat multiplier {multiplier} — use a whole number from {min} to {max}',
  repeat_multiplier_mismatch: '{row} uses repeat multiplier {multiplier}, but every repeat span must share ×{shared}',
  repeat_row_out_of_range: '{row} has a repeat span, but this chart ends at {last}',
  repeat_span_invalid: '{row} has an invalid repeat span {start}–{end}',
  repeat_span_duplicate: '{row} has more than one horizontal repeat span — keep only one',
  repeat_cuts_stitch:
    '{row} has a repeat boundary cutting through a multi-cell stitch — move the bracket outside the whole stitch',
  repeat_contains_turn:
    '{row} has a turn inside its horizontal repeat span — move the turn outside the repeated stitches',
  repeat_too_wide: '{row} expands to {width} cells, above the {limit}-cell chart limit',
  flat_zero_cast_on:
    '{row} cannot start a Flat/doily from zero cast-on stitches — add cast-on stitches below it or work at least one cast-on loop',
  turn_multiple: '{row} has {count} turn symbols — a pass ends at its one turn',
  turn_wrong_leftward: '{row} is worked right to left — this turn must be {expected}',
  turn_wrong_rightward: '{row} is worked left to right — this turn must be {expected}',
  turn_not_last: '{row}: the turn symbol sits after the last worked stitch — no stitches may follow it in this pass',
  turn_without_stitch: '{row}: a pass must work at least one stitch before turning',
  turn_on_cast_on_round: '{row}: a turn cannot land on the cast-on round — work at least one full round first',
  turn_holds_nothing: '{row}: nothing is held after this turn — a full pass turns at the selvedge without a symbol',
  round_block_odd:
    '{row}: this turn block would need a selvedge to close — rounds have none (a block in the round needs an even number of turns)',
  round_backward_pass:
    '{row} is worked left to right — it must turn at or before the round start (rounds only wrap in the working direction)',
  turn_in_slide_mode:
    '{row}: turn symbols cannot be used in a brioche mode, where each side is worked twice — choose a Flat mode for short rows',
  round_ends_on_turn: '{row}: the chart cannot end on a turn in the round — finish with a full round',
  unknown_stitch: '{row}: "{stitch}" is not a stitch in this library — replace it',
  no_bar:
    '{row}: no bar beside this {stitch} — it lifts the strand running between two neighbouring stitches, and there is none here',
  on_yarn_over:
    '{row}: {stitch} cannot be worked on a stitch that carries a yarn over (a sl1yo) yet — knit, purl, the decreases and the brioche stitches can',
  on_two_yarn_overs: '{row}: {stitch} cannot be worked on a stitch that carries two yarn overs yet',
  ends_on_two_yarn_overs:
    '{row}: the fabric cannot end on a stitch that carries two yarn overs — work it with a brk or a knit first',
  joins_one_yarn_over:
    '{row}: {stitch} cannot work both stitches of one sl2yo into one stitch yet — it can take one of them with a neighbour',
  'row_over.one': '{row} works {count} more loop than {prev} made',
  'row_over.other': '{row} works {count} more loops than {prev} made',
  'row_under.one': '{row} leaves {count} loop of {prev} unworked',
  'row_under.other': '{row} leaves {count} loops of {prev} unworked',
  nested_turn_block:
    '{row} starts a turn block on fabric already shaped by an unfinished turn block — nested turn blocks are not supported yet',
  above_full_bind_off:
    '{row} works above {below}, which binds off every live loop — nothing can sit above a full bind-off',
  hat_bind_off:
    '{row} binds off every live loop, but Hat form finishes by cinching them — remove this bind-off or choose Tube',
  ends_inside_turn_block:
    '{row}: the chart ends inside a turn block — work back across the held loops so the yarn returns to an edge',
};

const COURSES: Readonly<Record<string, string>> = {
  'tesk_problems.course.row': 'Row {n}',
  'tesk_problems.course.round': 'Round {n}',
  'tesk_problems.course.row_inline': 'row {n}',
  'tesk_problems.course.round_inline': 'round {n}',
};

const BADGE: Readonly<Record<string, string>> = {
  'tesk_problems.badge_label.one': '{count} row needs attention',
  'tesk_problems.badge_label.other': '{count} rows need attention',
  'tesk_problems.badge_label_round.one': '{count} round needs attention',
  'tesk_problems.badge_label_round.other': '{count} rounds need attention',
  'tesk_problems.title': 'Knitting Chart Issues',
  'tesk_problems.close': 'Close',
};

export const CHART_PROBLEMS_STRINGS_EN: Readonly<Record<string, string>> = Object.freeze({
  ...Object.fromEntries(Object.entries(MESSAGES).map(([name, text]) => [PROBLEM_KEY_PREFIX + name, text])),
  ...COURSES,
  ...BADGE,
});
