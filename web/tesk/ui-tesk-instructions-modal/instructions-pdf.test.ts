import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertQpdfClean, pdfFonts, pdfText, runTool, withPdfFile } from '../pdf-writer/testing/pdf-tools.ts';
import { asciiInstructionLine, instructionsLayout, instructionsPdf, wrapInstructionLine } from './instructions-pdf.ts';

test('a long line is cut at spaces into a full first piece and indented further pieces', () => {
  const words = Array.from({ length: 40 }, (_, i) => `k${i}p`).join(' ');
  const line = words.padEnd(200, ' x').slice(0, 200);
  const pieces = wrapInstructionLine(line, 84);
  assert.equal(pieces.length, 3);
  assert.ok(pieces[0]!.length <= 84 && !pieces[0]!.startsWith(' '));
  for (const piece of pieces.slice(1)) {
    assert.ok(piece.startsWith('    ') && !piece.startsWith('     '), JSON.stringify(piece));
    assert.ok(piece.length <= 84);
  }
  assert.equal(pieces.map((p) => p.trim()).join(' '), line.trim());
  assert.deepEqual(wrapInstructionLine('x'.repeat(90), 84), ['x'.repeat(84), `    ${'x'.repeat(6)}`]);
  assert.deepEqual(wrapInstructionLine('short', 84), ['short']);
  assert.deepEqual(wrapInstructionLine(`${'a'.repeat(84)} b`, 84), ['a'.repeat(84), '    b']);
});

test('the layout holds 84 characters and 45 lines on letter and refuses pages too small', () => {
  assert.deepEqual(instructionsLayout(), { charsPerLine: 84, linesPerPage: 45 });
  assert.throws(() => instructionsLayout({ widthPt: 150, heightPt: 792 }), {
    message: 'instruction-export-pdf: page too narrow to wrap text',
  });
  assert.throws(() => instructionsLayout({ widthPt: 612, heightPt: 120 }), {
    message: 'instruction-export-pdf: page too short for a single line',
  });
  assert.equal(asciiInstructionLine('Rounds 1\u20133: \u00d72 \u2026'), 'Rounds 1-3: x2 ...');
});

test('46 lines make two pages read back by poppler, in Courier, not embedded, and qpdf finds the file sound', () => {
  const lines = Array.from({ length: 46 }, (_, i) => `Row ${i + 1}: k${i + 1}, p2 (${i + 1} sts)`);
  lines[2] = 'Rounds 1\u20133: knit \u00d7 2, caf\u00e9 (ok)';
  const bytes = instructionsPdf(lines, { now: new Date('2026-10-05T12:00:00Z') });
  withPdfFile(bytes, (path) => {
    assertQpdfClean(path);
    const info = runTool('pdfinfo', [path]).stdout;
    assert.match(info, /Pages:\s+2/);
    assert.match(info, /Page size:\s+612 x 792 pts \(letter\)/);
    assert.match(info, /Producer:\s+Morvale Tesk/);
    assert.deepEqual(
      pdfFonts(path).map((font) => [font.name, font.embedded]),
      [['Courier', false]],
    );
    const text = pdfText(path);
    const [first, second] = text.split('\f');
    assert.match(first!, /Row 1: k1, p2 \(1 sts\)/);
    assert.match(first!, /Rounds 1-3: knit x 2, caf\? \(ok\)/);
    assert.match(first!, /Row 45: k45/);
    assert.doesNotMatch(first!, /Row 46/);
    assert.match(second!, /Row 46: k46/);
  });
});

test('no lines still make one empty page', () => {
  withPdfFile(instructionsPdf([]), (path) => {
    assertQpdfClean(path);
    assert.match(runTool('pdfinfo', [path]).stdout, /Pages:\s+1/);
  });
});
