// The page's table of live settings against the C++ side, read as source text: the plug-in's op
// reader must accept exactly the table's op names with the table's value kinds, in the table's
// order, and the engine's setting numbers (which the page's GPU module is called with) must
// follow that same order. A setting added on one side only fails here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { SIM_SETTINGS } from '../../../../web/tesk/sim-backend/settings.ts';

const source = (path: string) => readFileSync(new URL(path, import.meta.url), 'utf8');

// The variant table of ops.cpp: {"name", OpKind::kind, ValueType::type} rows, in order.
function opVariants(): { wire: string; kind: string; value: string }[] {
  const text = source('../src/wire/ops.cpp');
  const table = /k_variants\{\{([\s\S]*?)\}\};/.exec(text);
  assert.ok(table, 'ops.cpp has no variant table k_variants');
  const rows = [...table[1]!.matchAll(/\{\s*"(\w+)",\s*OpKind::(\w+),\s*ValueType::(\w+)\s*\}/g)];
  return rows.map(([, wire, kind, value]) => ({ wire: wire!, kind: kind!, value: value! }));
}

// The members of the engine's `enum class Setting`, in order.
function engineSettings(): string[] {
  const text = source('../../src/sim/sim_settings.h');
  const body = /enum class Setting\b[^{]*\{([^}]*)\}/.exec(text);
  assert.ok(body, 'sim_settings.h has no enum class Setting');
  return body[1]!
    .split(',')
    .map((member) => member.trim())
    .filter((member) => member.length > 0);
}

test("the plug-in reads the table's settings, and one op more, in the table's order", () => {
  const variants = opVariants();
  const settings = variants.filter((variant) => variant.value !== 'render_config');
  assert.deepEqual(
    settings.map(({ wire, value }) => ({ wire, value })),
    SIM_SETTINGS.map(({ wire, value }) => ({ wire, value })),
  );
  assert.deepEqual(
    variants.slice(SIM_SETTINGS.length).map((variant) => variant.wire),
    ['configureRenderVertData'],
  );
});

test("the engine numbers its settings in the table's order", () => {
  const kinds = opVariants()
    .slice(0, SIM_SETTINGS.length)
    .map((variant) => variant.kind.replace(/^set_/, ''));
  assert.deepEqual(engineSettings(), kinds);
});
