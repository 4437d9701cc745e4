// Making problems and wording them: the English message each problem carries from the start,
// and the text shown in the user's language (rows or rounds, stitch display names, plurals).
import {
  CHART_MODEL_STRINGS_EN,
  interpolate,
  resolveStitch,
  stitchDisplayName,
  type ChartProblem,
  type KnittingMode,
  type ProblemSeverity,
  type ProblemText,
  type StitchDefinition,
} from '../chart-model/api.ts';
import { CHART_PROBLEMS_STRINGS_EN, PROBLEM_KEY_PREFIX } from './problem-strings-en.ts';

type Params = Readonly<Record<string, string | number>>;

/** Parameters that name a row: 1-based row numbers shown as course labels. */
const LEADING_ROW_PARAM = 'row';
const INLINE_ROW_PARAMS: ReadonlySet<string> = new Set(['prev', 'below', 'source', 'last']);
/** Parameters shown as a stitch's display name, per problem. */
const STITCH_NAME_PARAMS: Readonly<Record<string, string>> = {
  turn_wrong_leftward: 'expected',
  turn_wrong_rightward: 'expected',
  no_bar: 'stitch',
  joins_one_yarn_over: 'stitch',
  on_two_yarn_overs: 'stitch',
};

const ENGLISH_PLURALS = new Intl.PluralRules('en');
const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** A template split at its placeholders, found once: the text between them and their names. */
interface Template {
  readonly pieces: readonly string[];
  readonly names: readonly string[];
}

const templates = new Map<string, Template>();

function compiled(text: string): Template {
  let template = templates.get(text);
  if (template === undefined) {
    const pieces: string[] = [];
    const names: string[] = [];
    let at = 0;
    for (const match of text.matchAll(PLACEHOLDER)) {
      pieces.push(text.slice(at, match.index));
      names.push(match[1]!);
      at = match.index + match[0].length;
    }
    pieces.push(text.slice(at));
    template = { pieces, names };
    templates.set(text, template);
  }
  return template;
}

/** Raises, as filling the message would, when the params lack a name the template holds. */
function requireParams(key: string, template: Template, params: Params): void {
  for (const name of template.names) {
    if (!Object.prototype.hasOwnProperty.call(params, name)) {
      throw new Error(`chart problem "${key}": missing param "${name}"`);
    }
  }
}

/** English plural form of a count: the rules' answer, read without them for whole counts
 *  (a full chart's problems ask once each). */
function englishPlural(count: number): string {
  if (count === 1) return 'one';
  return Number.isInteger(count) && count > 1 ? 'other' : ENGLISH_PLURALS.select(count);
}

/** English templates by problem key, then by plural form ('' for an uncounted text). A key
 *  is looked up as it stands: joined with its plural form it would be a new string, hashed
 *  again, for every problem. */
const englishTemplates = new Map<string, Map<string, Template>>();

/** The English template of a problem text. */
function englishTemplate(text: ProblemText): Template {
  const form = text.count === undefined ? '' : englishPlural(text.count);
  let forms = englishTemplates.get(text.key);
  if (forms === undefined) englishTemplates.set(text.key, (forms = new Map()));
  let template = forms.get(form);
  if (template === undefined) {
    const key = form === '' ? text.key : `${text.key}.${form}`;
    const found = CHART_PROBLEMS_STRINGS_EN[key] ?? CHART_PROBLEMS_STRINGS_EN[`${text.key}.other`];
    if (found === undefined) throw new Error(`chart problem "${text.key}": no English text`);
    template = compiled(found);
    forms.set(form, template);
  }
  return template;
}

/** Each problem name's key, made once (see englishTemplates). */
const problemKeys = new Map<string, string>();

function problemKey(name: string): string {
  let key = problemKeys.get(name);
  if (key === undefined) problemKeys.set(name, (key = PROBLEM_KEY_PREFIX + name));
  return key;
}

/** The English message of a problem text: row parameters as "Row {n}" and "row {n}". */
export function englishProblemMessage(text: ProblemText): string {
  const template = englishTemplate(text);
  const { params } = text;
  requireParams(text.key, template, params);
  const { pieces, names } = template;
  let message = pieces[0]!;
  for (let i = 0; i < names.length; i++) {
    const name = names[i]!;
    const value = String(params[name]);
    if (name === LEADING_ROW_PARAM) message += `Row ${value}`;
    else if (INLINE_ROW_PARAMS.has(name)) message += `row ${value}`;
    else message += value;
    message += pieces[i + 1]!;
  }
  return message;
}

/** Raises, as filling the message would, when the text lacks a parameter its template names. */
function checkParams(text: ProblemText): void {
  requireParams(text.key, englishTemplate(text), text.params);
}

/** A problem carried over to a chart whose rows moved: its row and every row it names go
 *  through `newRowOf` (0-based, old to new); undefined when one of them no longer exists. */
export function movedProblem(problem: ChartProblem, newRowOf: (row: number) => number): ChartProblem | undefined {
  const row = newRowOf(problem.row);
  if (row < 0) return undefined;
  const params: Record<string, string | number> = { ...problem.text.params };
  let named = false;
  for (const name of Object.keys(params)) {
    const value = params[name];
    if ((name !== LEADING_ROW_PARAM && !INLINE_ROW_PARAMS.has(name)) || typeof value !== 'number' || value < 1)
      continue;
    const moved = newRowOf(value - 1);
    if (moved < 0) return undefined;
    if (moved !== value - 1) named = true;
    params[name] = moved + 1;
  }
  if (row === problem.row && !named) return problem;
  // The same parameters with other row numbers: the text was checked when first made.
  const { text } = problem;
  const moved: ProblemText =
    text.count === undefined ? { key: text.key, params } : { key: text.key, params, count: text.count };
  return problemOf(row, problem.fromCol, problem.toCol, problem.severity, moved);
}

/** One problem. Its English message is written when first read: a full chart can have tens of
 *  thousands of problems, and only those shown are read. */
export function makeProblem(
  row: number,
  fromCol: number,
  toCol: number,
  severity: ProblemSeverity,
  name: string,
  params: Params,
  count?: number,
): ChartProblem {
  const text: ProblemText =
    count === undefined ? { key: problemKey(name), params } : { key: problemKey(name), params, count };
  checkParams(text);
  return problemOf(row, fromCol, toCol, severity, text);
}

/** A problem of a checked text, its English message made when first read. */
function problemOf(
  row: number,
  fromCol: number,
  toCol: number,
  severity: ProblemSeverity,
  text: ProblemText,
): ChartProblem {
  let message: string | undefined;
  return {
    row,
    fromCol,
    toCol,
    severity,
    text,
    get message(): string {
      return (message ??= englishProblemMessage(text));
    },
  };
}

/** The page's translation lookups, as its i18n service offers them. */
export interface ProblemI18n {
  t(key: string, params?: Params): string;
  tPlural(key: string, count: number, params?: Params): string;
}

/** What the displayed wording needs of the chart. */
export interface ProblemWordingChart {
  readonly knittingMode: KnittingMode;
  readonly stitchLibrary: ReadonlyMap<string, StitchDefinition>;
}

function stitchName(id: string, library: ReadonlyMap<string, StitchDefinition>, i18n: ProblemI18n): string {
  const stitch = resolveStitch(id, library);
  if (stitch === undefined) throw new Error(`stitch "${id}" is not in the library`);
  return stitchDisplayName(stitch, (key, params) => i18n.t(key, params));
}

/** A problem text in the user's language: rows become rounds in the round, stitch ids become
 *  display names where the message names a stitch, and counted texts take their plural. */
export function problemText(text: ProblemText, chart: ProblemWordingChart, i18n: ProblemI18n): string {
  const round = chart.knittingMode === 'round';
  const name = text.key.startsWith(PROBLEM_KEY_PREFIX) ? text.key.slice(PROBLEM_KEY_PREFIX.length) : text.key;
  const stitchParam = STITCH_NAME_PARAMS[name];
  const params: Record<string, string | number> = { ...text.params };
  for (const [param, value] of Object.entries(text.params)) {
    if (param === LEADING_ROW_PARAM) {
      params[param] = i18n.t(round ? 'tesk_problems.course.round' : 'tesk_problems.course.row', { n: value });
    } else if (INLINE_ROW_PARAMS.has(param)) {
      params[param] = i18n.t(round ? 'tesk_problems.course.round_inline' : 'tesk_problems.course.row_inline', {
        n: value,
      });
    } else if (param === stitchParam) {
      params[param] = stitchName(String(value), chart.stitchLibrary, i18n);
    }
  }
  return text.count === undefined ? i18n.t(text.key, params) : i18n.tPlural(text.key, text.count, params);
}

/** The badge's accessible label for a number of rows (or rounds) with problems. */
export function problemBadgeLabel(count: number, round: boolean, i18n: ProblemI18n): string {
  return i18n.tPlural(round ? 'tesk_problems.badge_label_round' : 'tesk_problems.badge_label', count, { count });
}

/** English lookups over the chart model's and the problems' tables, for tests and for use
 *  before the page's translation service is available. */
export function englishProblemI18n(): ProblemI18n {
  const table: Readonly<Record<string, string>> = { ...CHART_MODEL_STRINGS_EN, ...CHART_PROBLEMS_STRINGS_EN };
  return {
    t: (key, params) => interpolate(table[key] ?? key, params),
    tPlural: (key, count, params) => {
      const text = table[`${key}.${ENGLISH_PLURALS.select(count)}`] ?? table[`${key}.other`] ?? key;
      return interpolate(text, { ...params, count });
    },
  };
}
