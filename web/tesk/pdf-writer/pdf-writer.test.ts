import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { unzlibSync } from 'fflate';
import {
  PdfContentStream,
  PdfDocumentBuilder,
  PdfObjectWriter,
  formatPdfNumber,
  yDownFromTopLeft,
  type GlyphUsage,
  type PdfColor,
} from './api.ts';
import { assertQpdfClean, pdfFonts, pdfText, withPdfFile } from './testing/pdf-tools.ts';
import { CHUNK_LINES, type Paint } from './content-stream.ts';
import { pdfDate, pdfTextString } from './pdf-values.ts';
import { subsetTag, toUnicodeCMap } from './embedded-font.ts';

const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString('latin1');
const rgb = (r: number, g: number, b: number): PdfColor => ({ space: 'rgb', components: [r, g, b], alpha: 1 });

describe('values', () => {
  test('numbers have at most three decimals, no exponent and no negative zero', () => {
    const cases: [number, string][] = [
      [612, '612'],
      [595.28, '595.28'],
      [841.89, '841.89'],
      [0.5, '0.5'],
      [-0.25, '-0.25'],
      [0.007, '0.007'],
      [1.05, '1.05'],
      [-0.0004, '0'],
      [1.23456, '1.235'],
      [36.0, '36'],
      [0.0005, '0.001'],
      [-0.0005, '0'],
      [1e-9, '0'],
      [123456789.5, '123456789.5'],
      [1e20, '100000000000000000000'],
    ];
    for (const [value, text] of cases) assert.equal(formatPdfNumber(value), text, String(value));
    for (const bad of [NaN, Infinity, -Infinity]) {
      assert.throws(() => formatPdfNumber(bad), { message: `PDF export: expected finite number, got ${bad}` });
    }
  });

  test('text strings are UTF-16BE hex with a byte-order mark; dates are UTC', () => {
    assert.equal(pdfTextString('Ω'), '<FEFF03A9>');
    assert.equal(pdfTextString('a)\\'), '<FEFF00610029005C>');
    assert.equal(pdfTextString('😀'), '<FEFFD83DDE00>');
    assert.equal(pdfDate(new Date('2025-03-14T09:30:05Z')), "(D:20250314093005+00'00')");
    assert.equal(pdfDate(new Date('2025-03-14T23:30:05-05:00')), "(D:20250315043005+00'00')");
  });
});

describe('object writer', () => {
  test('objects follow reservation order; every xref entry is 20 bytes and points at its object', () => {
    const writer = new PdfObjectWriter();
    const first = writer.reserveRef();
    const second = writer.addObject('<< /Two true >>');
    writer.setObject(first, '<< /One true >>');
    const file = latin1(writer.serialize(second, { producer: 'Morvale Tesk', title: 'K(1)' }));
    assert.ok(file.startsWith('%PDF-1.7\n%\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\n'));
    assert.ok(file.indexOf('1 0 obj\n<< /One true >>') < file.indexOf('2 0 obj'));
    const xrefAt = file.lastIndexOf('\nxref\n') + 1;
    assert.equal(file.slice(file.indexOf('startxref\n') + 10).split('\n')[0], String(xrefAt));
    const table = file.slice(xrefAt).split('trailer')[0]!;
    const entries = table.split('\n').slice(2, -1);
    assert.deepEqual(table.split('\n').slice(0, 2), ['xref', '0 4']);
    assert.equal(entries[0], '0000000000 65535 f ');
    entries.slice(1).forEach((entry, index) => {
      assert.equal(entry.length + 1, 20);
      assert.ok(file.startsWith(`${index + 1} 0 obj\n`, Number(entry.slice(0, 10))), entry);
    });
    assert.match(file, /3 0 obj\n<< \/Title <FEFF004B002800310029> \/Producer <FEFF[0-9A-F]+> >>\nendobj\n/);
    assert.match(file, /trailer\n<< \/Size 4 \/Root 2 0 R \/Info 3 0 R \/ID \[<([0-9A-F]{32})> <\1>\] >>\nstartxref\n/);
    assert.ok(file.endsWith('%%EOF\n'));
  });

  test('an empty information record still writes "<<  >>"; without one there is no /Info', () => {
    const writer = new PdfObjectWriter();
    const root = writer.addObject('<< /Type /Catalog >>');
    assert.match(latin1(writer.serialize(root, {})), /2 0 obj\n<<  >>\nendobj\n[\s\S]*\/Info 2 0 R/);
    assert.doesNotMatch(latin1(writer.serialize(root)), /\/Info/);
  });

  test('a reserved object never set fails the file', () => {
    const writer = new PdfObjectWriter();
    writer.reserveRef();
    const root = writer.addObject('<< >>');
    assert.throws(() => writer.serialize(root), { message: 'PDF export: attempted to serialize unset PDF object' });
  });

  test('streams: deflated with /Filter, or stored with /Length equal to the input', () => {
    const writer = new PdfObjectWriter();
    const data = new TextEncoder().encode('0 0 m 10 10 l S\n'.repeat(50));
    writer.addStreamObject('', data);
    writer.addStreamObject('/Type /XObject', data, { compress: false });
    const file = writer.serialize(writer.addObject('<< >>'));
    const text = latin1(file);
    const compressed = /1 0 obj\n<<  \/Filter \/FlateDecode \/Length (\d+) >>\nstream\n/.exec(text)!;
    const start = compressed.index + compressed[0].length;
    const stored = file.subarray(start, start + Number(compressed[1]));
    assert.equal(text.slice(start + stored.length, start + stored.length + 10), '\nendstream');
    assert.deepEqual(unzlibSync(stored), data);
    assert.equal(stored[0], 0x78); // the zlib header, not raw deflate
    assert.match(text, new RegExp(`2 0 obj\\n<< /Type /XObject /Length ${data.length} >>\\nstream\\n`));
  });

  test('the identifier hashes the object bytes, the creation date included', () => {
    const build = (date: Date) => {
      const writer = new PdfObjectWriter();
      const root = writer.addObject('<< /Type /Catalog >>');
      return /\/ID \[<(\w+)>/.exec(latin1(writer.serialize(root, { creationDate: date })))![1];
    };
    const day = new Date('2025-01-01T00:00:00Z');
    assert.equal(build(day), build(day));
    assert.notEqual(build(day), build(new Date('2025-01-01T00:00:01Z')));
  });
});

describe('document builder', () => {
  const glyph = (cid: number, unicode = String.fromCodePoint(0x41 + (cid % 26))): GlyphUsage => ({
    cid,
    glyphId: cid,
    unicode,
    advanceWidth: 1000,
  });

  test('subset tag of "F1" is JOKHHH', () => assert.equal(subsetTag('F1'), 'JOKHHH'));

  test('ToUnicode: blocks of at most 100, sorted by cid, and no entry for .notdef', () => {
    const glyphs = [glyph(0, 'ж'), ...Array.from({ length: 250 }, (_, i) => glyph(250 - i))];
    const map = toUnicodeCMap(glyphs);
    assert.deepEqual(
      [...map.matchAll(/(\d+) beginbfchar/g)].map((m) => m[1]),
      ['100', '100', '50'],
    );
    assert.doesNotMatch(map, /<0000> <0436>/);
    assert.match(map, /100 beginbfchar\n<0001> <0042>\n<0002> <0043>/);
    assert.ok(map.endsWith('endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n'));
  });

  test('the same key twice is one object; alphas equal to six decimals share a state', () => {
    const writer = new PdfObjectWriter();
    const builder = new PdfDocumentBuilder(writer);
    const courier = builder.registerStandardFont('Courier');
    assert.equal(builder.registerStandardFont('Courier'), courier);
    const image = { width: 1, height: 1, rgbPixels: new Uint8Array(3) };
    assert.equal(builder.registerRgbImage('a', image).name, 'Im1');
    assert.equal(builder.registerRgbImage('a', image).name, 'Im1');
    assert.equal(builder.registerRgbImage('b', { ...image, alphaMaskPixels: new Uint8Array(1) }).name, 'Im2');
    const gs = builder.registerExtGState(0.5, 1);
    assert.equal(builder.registerExtGState(0.5000001, 1), gs);
    assert.notEqual(builder.registerExtGState(0.5, 1, 'multiply'), gs);
    assert.equal(writer.objectCount, 6);
    assert.equal(
      builder.buildResourcesDictionary(),
      '<< /ProcSet [/PDF /ImageC] /ExtGState << /Gs1 5 0 R /Gs2 6 0 R >> /XObject << /Im1 2 0 R /Im2 4 0 R >>' +
        ' /Font << /F1 1 0 R >> >>',
    );
  });
});

describe('content stream', () => {
  const fill: Paint = { extGStateName: null, fill: { color: rgb(1, 0, 0), rule: 'nonZero' }, stroke: null };
  const square = [{ type: 'rect', x: 0, y: 0, width: 10, height: 10 }] as const;

  test('a page opens in its space, elides repeated state and restores it after Q', () => {
    const stream = PdfContentStream.page(yDownFromTopLeft(792));
    stream.paintPath(square, fill);
    stream.paintPath(square, fill);
    stream.save();
    stream.paintPath(square, { ...fill, fill: { color: rgb(0, 0, 1), rule: 'evenOdd' } });
    stream.restore();
    stream.paintPath(square, fill);
    stream.paintPath(square, { extGStateName: null, fill: null, stroke: null });
    const lines = stream.build().split('\n');
    assert.deepEqual(lines, [
      'q',
      '1 0 0 -1 0 792 cm',
      '1 0 0 rg',
      '0 0 10 10 re',
      'f',
      '0 0 10 10 re',
      'f',
      'q',
      '0 0 1 rg',
      '0 0 10 10 re',
      'f*',
      'Q',
      '0 0 10 10 re',
      'f',
      '0 0 10 10 re',
      'n',
      'Q',
    ]);
  });

  test('stroke style is one state: a run of equal lines sets it once', () => {
    const stream = PdfContentStream.form(yDownFromTopLeft(100));
    const style = { width: 1.6, cap: 'butt', join: 'miter', miterLimit: 10, dashArray: [], dashOffset: 0 } as const;
    const stroke: Paint = { extGStateName: 'Gs1', fill: null, stroke: { color: rgb(0.5, 0.5, 0.5), style } };
    const line = [
      { type: 'moveTo', x: 0, y: 0 },
      { type: 'lineTo', x: 5, y: 0 },
    ] as const;
    stream.paintPath(line, stroke);
    stream.paintPath(line, stroke);
    assert.equal(
      stream.build(),
      [
        '/Gs1 gs',
        '0.5 0.5 0.5 RG',
        '1.6 w',
        '0 J',
        '0 j',
        '10 M',
        '[] 0 d',
        '0 0 m',
        '5 0 l',
        'S',
        '0 0 m',
        '5 0 l',
        'S',
      ].join('\n'),
    );
  });

  test('plain text is escaped ASCII; glyphs are hex CIDs upright in a y-down space', () => {
    const stream = PdfContentStream.form(yDownFromTopLeft(100));
    stream.drawText('F1', { text: 'a(b)c\\é\n', origin: { x: 1, y: 2 }, fontSize: 9 });
    stream.drawGlyph('F2', {
      cid: 0x3a9,
      fontSize: 12,
      scaleX: 1,
      origin: { x: 3, y: 4 },
      transform: { a: 1, b: 0, c: 0, d: 1, tx: 50, ty: 50 },
    });
    assert.equal(
      stream.build(),
      'BT\n/F1 9 Tf\n1 0 0 -1 1 2 Tm\n(a\\(b\\)c\\\\??) Tj\nET\nBT\n/F2 12 Tf\n100 Tz\n1 0 0 -1 3 4 Tm\n<03A9> Tj\nET',
    );
  });

  test('errors: unbalanced saves, bad names, bad CIDs and sizes', () => {
    const stream = () => PdfContentStream.form(yDownFromTopLeft(100));
    const open = stream();
    open.save();
    assert.throws(() => open.build(), { message: 'PDF content stream: 1 unbalanced save() call(s)' });
    assert.throws(() => stream().restore(), { message: 'PDF content stream: restore() without a matching save()' });
    assert.throws(() => stream().drawForm('F m'), { message: 'PDF content stream: invalid resource name "F m"' });
    assert.throws(() => stream().drawForm(''), { message: 'PDF content stream: resource name must not be empty' });
    assert.throws(() => stream().shade('/Sh1 sh'), /invalid resource name/);
    const glyph = {
      fontSize: 1,
      scaleX: 1,
      origin: { x: 0, y: 0 },
      transform: { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 },
    };
    assert.throws(() => stream().drawGlyph('F1', { ...glyph, cid: 65536 }), {
      message: 'PDF content stream: invalid glyph CID 65536',
    });
    assert.throws(
      () => stream().drawText('F1', { text: 'x', origin: { x: 0, y: 0 }, fontSize: 0 }),
      /font size must be positive/,
    );
    assert.throws(() => stream().paintPath([], fill), {
      message: 'PDF content stream: path requires at least one segment',
    });
    assert.throws(() => yDownFromTopLeft(0), { message: 'PDF content stream: page height must be positive, got 0' });
    assert.throws(() => stream().drawImage('Im1', { x: NaN, y: 0, width: 1, height: 1 }), /image rect must be finite/);
  });

  test('4097 lines leave as chunks of 4096 and 1; a sink receives the same text', () => {
    const received: string[] = [];
    const collected = PdfContentStream.form(yDownFromTopLeft(10));
    const streamed = PdfContentStream.form(yDownFromTopLeft(10), (chunk) => received.push(chunk));
    for (const stream of [collected, streamed]) for (let i = 0; i < CHUNK_LINES + 1; i++) stream.shade(`Sh${i}`);
    assert.equal(received.length, 1);
    const text = collected.build();
    assert.equal(streamed.build(), '');
    assert.equal(received.length, 2);
    assert.equal(received.join(''), text);
    assert.equal(received[1], `\n/Sh${CHUNK_LINES} sh`);
  });
});

test('a Courier document passes qpdf --check and gives its text back, hostile text included', () => {
  const writer = new PdfObjectWriter();
  const builder = new PdfDocumentBuilder(writer);
  const courier = builder.registerStandardFont('Courier');
  const pages = writer.reserveRef();
  const lines = ['Row 1: k2tog (twice)', 'back\\slash ) unbalanced (', 'control\u0001\u0007chars', 'endstream endobj'];
  const stream = PdfContentStream.page(yDownFromTopLeft(792));
  lines.forEach((text, i) => stream.drawText(courier.name, { text, origin: { x: 72, y: 72 + i * 14 }, fontSize: 10 }));
  const content = writer.addStreamObject('', new TextEncoder().encode(stream.build()));
  const page = writer.addObject(
    `<< /Type /Page /Parent ${pages} /MediaBox [0 0 612 792] /Resources ${builder.buildResourcesDictionary()} /Contents ${content} >>`,
  );
  writer.setObject(pages, `<< /Type /Pages /Kids [${page}] /Count 1 >>`);
  const catalog = writer.addObject(`<< /Type /Catalog /Pages ${pages} >>`);
  const file = writer.serialize(catalog, {
    producer: 'Morvale Tesk',
    title: 'Chart (1) \\ ) ',
    creationDate: new Date(),
  });
  withPdfFile(file, (path) => {
    assertQpdfClean(path);
    const text = pdfText(path);
    for (const expected of [
      'Row 1: k2tog (twice)',
      'back\\slash ) unbalanced (',
      'control??chars',
      'endstream endobj',
    ]) {
      assert.ok(text.includes(expected), `${expected} in ${text}`);
    }
    assert.deepEqual(
      pdfFonts(path).map((f) => [f.name, f.embedded]),
      [['Courier', false]],
    );
  });
});
