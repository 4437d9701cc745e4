import { COMPOSITOR_REPORT_KEY as DESIGN_SYSTEM_KEY } from '../../tolva/base/backdrop-blur.ts';
import { COMPOSITOR_REPORT_KEY, hostCompositing } from './host-compositing.ts';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { isDesktopShell, isDevHost, isMobileShell, isNativeSimTarget, type PageGlobal } from './page-data.ts';
import { nativeInvoke, SHELL_BINDING_GLOBAL, type ShellBinding } from './shell-channel.ts';
import {
  bytesFromBase64,
  fileNameFromPath,
  listenForOpenedFiles,
  mayBeDocument,
  mayBeginDocument,
  openedFile,
  pendingFileSize,
  type HandedFile,
  type PendingFile,
} from './opened-files.ts';
import { saveBlobAs, SaveInProgressError, timestampedFileName, type SavePage } from './save-file.ts';
import { openExternalUrl, openLinkExternally } from './external-links.ts';
import { kernelStartErrorText, settingsStartErrorText } from './start-error.ts';

interface DocumentStart {
  name: string;
  bytes: Uint8Array;
  document: boolean;
}

function documentStarts(): DocumentStart[] {
  const table = JSON.parse(readFileSync(new URL('./document-starts.json', import.meta.url), 'utf8')) as {
    cases: Array<{ name: string; text?: string; hex?: string; repeat?: number; then?: string; document: boolean }>;
  };
  return table.cases.map(({ name, text, hex, repeat, then, document }) => {
    const piece = hex === undefined ? [...new TextEncoder().encode(text ?? '')] : [...Buffer.from(hex, 'hex')];
    const repeated = Array.from({ length: repeat ?? 1 }, () => piece).flat();
    return { name, bytes: Uint8Array.from([...repeated, ...new TextEncoder().encode(then ?? '')]), document };
  });
}

const page = (mobileTarget?: string, hostname = 'localhost'): PageGlobal => ({
  __MORVALE_DATA__: mobileTarget === undefined ? { apiBaseUrl: '' } : { apiBaseUrl: '', mobileTarget },
  location: { hostname },
});

test('the page data tells which host the page runs in', () => {
  const rows: Array<
    [string | undefined, string, { desktop: boolean; nativeSim: boolean; mobile: boolean; dev: boolean }]
  > = [
    ['desktop-linux', 'localhost', { desktop: true, nativeSim: true, mobile: false, dev: false }],
    ['desktop-macos', 'localhost', { desktop: true, nativeSim: true, mobile: false, dev: false }],
    ['desktop-windows', 'localhost', { desktop: true, nativeSim: false, mobile: false, dev: false }],
    ['tesk-ios', 'localhost', { desktop: false, nativeSim: false, mobile: true, dev: false }],
    [undefined, 'localhost', { desktop: false, nativeSim: false, mobile: false, dev: true }],
    [undefined, '127.0.0.1', { desktop: false, nativeSim: false, mobile: false, dev: true }],
    [undefined, 'charts.example', { desktop: false, nativeSim: false, mobile: false, dev: false }],
  ];
  for (const [target, host, expected] of rows) {
    const p = page(target, host);
    assert.deepEqual(
      { desktop: isDesktopShell(p), nativeSim: isNativeSimTarget(p), mobile: isMobileShell(p), dev: isDevHost(p, '') },
      expected,
      `${target} on ${host}`,
    );
  }
  assert.equal(isDevHost(page(undefined, 'dev.example'), 'dev.example'), true);
  assert.equal(isDesktopShell({}), false);
});

test('the start page looks for the shell binding under the name the bridge uses', () => {
  const html = readFileSync(new URL('../../index.html', import.meta.url), 'utf8');
  assert.ok(html.includes(`window.${SHELL_BINDING_GLOBAL} ?`), `index.html tests window.${SHELL_BINDING_GLOBAL}`);
  assert.ok(html.includes("mobileTarget: 'desktop-linux'"));
});

test('file names: timestamps to the second, and the last segment of a path', () => {
  assert.equal(
    timestampedFileName('tesk', 'txt', new Date(Date.UTC(2026, 11, 14, 19, 5, 7, 123))),
    'tesk_2026-12-14T19-05-07.txt',
  );
  const cases: Array<[string, string]> = [
    ['/home/k/charts/scarf.tesk', 'scarf.tesk'],
    ['C:\\Users\\k\\mixed/dir\\hat.tesk', 'hat.tesk'],
    ['plain.tesk', 'plain.tesk'],
  ];
  for (const [path, name] of cases) assert.equal(fileNameFromPath({ path }), name);
  assert.throws(() => fileNameFromPath({ path: '/home/k/' }), { message: 'native-shell: no file name in /home/k/' });
  assert.deepEqual([...bytesFromBase64({ data: 'UEsDBA==' })], [0x50, 0x4b, 3, 4]);
});

test('a handed-over file is told from a document by its first bytes, and a refused one makes no File', async () => {
  const base64 = (bytes: Uint8Array | string) => Buffer.from(bytes).toString('base64');
  // The shell judges the same starts as it reads a file; both tests read this one table.
  for (const start of documentStarts()) {
    assert.equal(mayBeDocument({ data: base64(start.bytes) }), start.document, start.name);
    assert.equal(mayBeginDocument(new Uint8Array(start.bytes)), start.document, start.name);
  }
  assert.equal(mayBeDocument({ data: '!!!!' }), false, 'text that is not base64');
  const handed = (path: string, text: string | null): HandedFile => ({
    path,
    size: text?.length ?? 0,
    head: new TextEncoder().encode(text ?? ''),
    bytes: text === null ? null : new Blob([text]),
  });
  // An entry the shell handed over without its bytes is refused like an empty file.
  assert.equal(openedFile(handed('/docs/refused.tesk', '')).ok, false);

  const made: unknown[] = [];
  const PageFile = globalThis.File;
  globalThis.File = class extends PageFile {
    constructor(...args: ConstructorParameters<typeof File>) {
      super(...args);
      made.push(this);
    }
  };
  try {
    for (const refused of [
      openedFile(handed('/docs/noise.tesk', 'noise')),
      openedFile(handed('/docs/let-go.tesk', null)),
    ]) {
      assert.equal(refused.ok, false);
      assert.match(!refused.ok ? refused.error.message : '', /^(noise|let-go)\.tesk is not a Tesk document/);
    }
    assert.equal(made.length, 0);
    const opened = openedFile(handed('/docs/chart.tesk', '{"version":1}'));
    assert.ok(opened.ok);
    assert.equal(opened.value.name, 'chart.tesk');
    assert.equal(await opened.value.text(), '{"version":1}');
  } finally {
    globalThis.File = PageFile;
  }
  for (const size of [0, 1, 2, 3, 4]) assert.equal(pendingFileSize({ data: base64(new Uint8Array(size)) }), size);
});

function desktopPage(binding: ShellBinding, extra: object = {}) {
  return { ...page('desktop-linux'), [SHELL_BINDING_GLOBAL]: binding, ...extra } as PageGlobal;
}

test('outside the desktop shell the command call and opened files refuse at once', async () => {
  await assert.rejects(nativeInvoke(page()), { message: 'native-shell: nativeInvoke outside a tesk-host desktop app' });
  await assert.rejects(
    listenForOpenedFiles(() => {}, page()),
    {
      message: 'native-shell: listenForOpenedFiles outside a tesk-host desktop app',
    },
  );
  await assert.rejects(nativeInvoke(page('desktop-linux')), /did not provide its command binding __TESK_HOST__/);
});

test('opened files: one after the other, each taken as its turn comes, until the shell has none left', async () => {
  const file = (path: string, data = 'e30='): PendingFile => ({ path, ext: 'tesk', contents: null, data });
  let emit!: (payload: unknown) => void;
  const calls: unknown[] = [];
  // The shell answers a few documents a take (a large one in parts) and [] once none wait.
  const answers: unknown[] = [[file('/a.tesk'), file('/b.tesk')], [file('/c.tesk')], []];
  answers.push([file('/d.tesk')], [file('/e.tesk')], [], [], 'not a list', [file('/f.tesk')], []);
  const binding: ShellBinding = {
    invoke: async (command, args) => (calls.push([command, args]), answers.shift()),
    listen: (event, handler) => {
      calls.push(['listen', event]);
      emit = (payload) => handler({ event, payload });
      return () => {};
    },
  };
  const handled: string[] = [];
  const failures: string[] = [];
  const settled = () => new Promise((resolve) => setTimeout(resolve, 30));
  await listenForOpenedFiles(
    async (f) => {
      handled.push(`start ${f.path}`);
      await new Promise((resolve) => setTimeout(resolve, 1));
      if (f.path === '/d.tesk') throw new Error('d was refused');
      handled.push(`end ${f.path}`);
    },
    desktopPage(binding),
    (error) => failures.push((error as Error).message),
  );
  const order = ['start /a.tesk', 'end /a.tesk', 'start /b.tesk', 'end /b.tesk', 'start /c.tesk', 'end /c.tesk'];
  assert.deepEqual(handled, order, 'the next file starts once the one before it has ended');
  assert.deepEqual(calls.slice(-1), [['listen', 'file-opened']]);
  assert.equal(calls.length, 4, 'three takes before listening');
  handled.length = 0;
  // The payload is not used: the files are taken from the shell, which then holds no copy.
  emit([file('/d.tesk')]);
  emit([]);
  await settled();
  assert.deepEqual(handled, ['start /d.tesk', 'start /e.tesk', 'end /e.tesk'], "a file's failure stops no other");
  assert.deepEqual(failures, ['d was refused']);
  // A take that fails is reported; the next event takes again.
  emit([]);
  await settled();
  emit([]);
  await settled();
  assert.deepEqual(failures, ['d was refused', 'native-shell: get_pending_files did not give a list of files']);
  assert.deepEqual(handled.slice(3), ['start /f.tesk', 'end /f.tesk']);
  assert.equal(answers.length, 0);
});

test('a file handed over in parts is decoded as they come; one refused by its start or size keeps none', async () => {
  const base64 = (bytes: Uint8Array | string) => Buffer.from(bytes).toString('base64');
  const chart = `{"version":1,${' '.repeat(10_000)}}`;
  const parts = (path: string, text: string, size: number) => {
    const data = base64(text);
    const records: PendingFile[] = [];
    for (let at = 0; at < data.length; at += size)
      records.push({ path, ext: 'tesk', contents: null, data: data.slice(at, at + size), more: true });
    delete records[records.length - 1]!.more;
    return records;
  };
  const answers: unknown[] = [
    [...parts('/big.tesk', chart, 4000).slice(0, 1)],
    [...parts('/big.tesk', chart, 4000).slice(1), ...parts('/noise.tesk', 'x'.repeat(9000), 4000).slice(0, 1)],
    [...parts('/noise.tesk', 'x'.repeat(9000), 4000).slice(1), ...parts('/huge.tesk', `{${' '.repeat(11_000)}`, 4000)],
    // A file whose parts stop coming is let go of, and said.
    [{ path: '/cut.tesk', ext: 'tesk', contents: null, data: 'e30=', more: true }],
    [],
  ];
  const binding: ShellBinding = { invoke: async () => answers.shift(), listen: () => () => {} };
  const got: Array<{ path: string; size: number; head: string; text: string | null }> = [];
  const asked: number[] = [];
  const failures: unknown[] = [];
  await listenForOpenedFiles(
    async (f) =>
      got.push({
        path: f.path,
        size: f.size,
        head: new TextDecoder().decode(f.head.subarray(0, 2)),
        text: f.bytes === null ? null : await f.bytes.text(),
      }),
    desktopPage(binding),
    (error) => failures.push(error),
    (head, size) => head[0] === 0x7b && (asked.push(size), size <= 10_500),
  );
  assert.deepEqual(
    failures.map((error) => (error as Error).message),
    ['native-shell: get_pending_files left /cut.tesk unfinished'],
  );
  assert.deepEqual(got, [
    { path: '/big.tesk', size: chart.length, head: '{"', text: chart },
    { path: '/noise.tesk', size: 9000, head: 'xx', text: null },
    { path: '/huge.tesk', size: 11_001, head: '{ ', text: null },
  ]);
  // keep is asked before each part of a document is decoded, with the bytes come so far.
  assert.deepEqual(asked, [3000, 6000, 9000, 10_014, 3000, 6000, 9000, 11_001, 2]);
});

test("a desktop save posts the bytes with the run's secret and reports a refused or busy save", async () => {
  const requests: Array<[string, RequestInit]> = [];
  const invoked: unknown[] = [];
  let status = 200;
  const savePage = desktopPage(
    { invoke: async (command) => (invoked.push(command), 'run-secret'), listen: () => () => {} },
    {
      location: { origin: 'http://localhost:8080', hostname: 'localhost' },
      fetch: async (url: string, init: RequestInit) => (requests.push([url, init]), { ok: status < 300, status }),
    },
  ) as unknown as SavePage;
  await saveBlobAs(new Blob([new Uint8Array([1, 2, 3])]), 'chart.tesk', savePage);
  assert.deepEqual(invoked, ['get_save_secret']);
  assert.equal(requests[0]?.[0], 'http://localhost:8080/save-file');
  assert.deepEqual(requests[0]?.[1].headers, {
    'content-type': 'application/json',
    'x-tesk-save-secret': 'run-secret',
  });
  assert.deepEqual(JSON.parse(requests[0]?.[1].body as string), { filename: 'chart.tesk', data: 'AQID' });
  status = 500;
  await assert.rejects(saveBlobAs(new Blob(['x']), 'a.txt', savePage), { message: 'Save failed: 500' });
  status = 409;
  await assert.rejects(saveBlobAs(new Blob(['x']), 'a.txt', savePage), (error) => {
    assert.ok(error instanceof SaveInProgressError);
    assert.equal(error.message, 'A save is already in progress.');
    return true;
  });
  await assert.rejects(saveBlobAs(new Blob([]), 'empty.txt', savePage), {
    message: 'Failed to convert blob to base64',
  });
  assert.equal(requests.length, 3, 'an empty blob sends nothing');
});

test('in a plain page a save becomes a download whose address is released after a minute', async () => {
  const events: string[] = [];
  let release!: () => void;
  const link = {
    href: '',
    download: '',
    rel: '',
    style: { display: '' },
    click: () => events.push(`click ${link.download} ${link.href}`),
    remove: () => events.push('remove'),
  };
  const savePage = {
    ...page(),
    document: { createElement: () => link, body: { append: () => events.push('append') } },
    URL: { createObjectURL: () => 'blob:one', revokeObjectURL: (url: string) => events.push(`revoke ${url}`) },
    setTimeout: (callback: () => void, ms: number) => {
      assert.equal(ms, 60000);
      release = callback;
    },
  } as unknown as SavePage;
  await saveBlobAs(new Blob(['chart']), 'tesk_2026-12-14T19-05-07.tesk', savePage);
  assert.deepEqual(events, ['append', 'click tesk_2026-12-14T19-05-07.tesk blob:one', 'remove']);
  release();
  assert.equal(events.at(-1), 'revoke blob:one');
});

test('external links go through the shell on the desktop and to a new window elsewhere', async () => {
  const invoked: unknown[] = [];
  openExternalUrl(
    'https://example.org/a',
    desktopPage({ invoke: async (...args) => invoked.push(args), listen: () => () => {} }),
  );
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(invoked, [['open_external_url', { url: 'https://example.org/a' }, undefined]]);
  const opened: unknown[] = [];
  const plain = { ...page(), open: (...args: unknown[]) => opened.push(args) };
  let prevented = false;
  openLinkExternally(
    {
      currentTarget: { tagName: 'A', href: 'https://example.org/b' },
      preventDefault: () => (prevented = true),
    } as unknown as Event,
    plain,
  );
  assert.deepEqual(opened, [['https://example.org/b', '_blank', 'noopener,noreferrer']]);
  assert.ok(prevented);
  assert.throws(() => openLinkExternally({ currentTarget: { tagName: 'BUTTON' } } as unknown as Event, plain), {
    message: 'native-shell: openLinkExternally is for <a> elements',
  });
});

test('start errors name the product and ask to write only when a support address exists', () => {
  const settings = { pageTitle: 'Morvale Tesk', supportEmail: '', devHost: '', translationFeedbackEmail: '' };
  assert.equal(
    settingsStartErrorText(settings),
    'Morvale Tesk could not load your settings, so it cannot start. Reload the page.',
  );
  assert.equal(
    kernelStartErrorText(new Error('[kernel] bundle naming conflict'), {
      ...settings,
      supportEmail: 'help@example.org',
    }),
    'Morvale Tesk could not start ([kernel] bundle naming conflict). Reload the page; if this keeps happening, email help@example.org.',
  );
});

test("the host's word on compositing: only a well-formed report counts, anything else is a blur not drawn", () => {
  const notDrawn = { accelerated: false, glRenderer: '' };
  const cases: [string, unknown, { accelerated: boolean; glRenderer: string }][] = [
    [
      'a report',
      { accelerated: true, glRenderer: 'Mesa Intel(R) Xe Graphics' },
      { accelerated: true, glRenderer: 'Mesa Intel(R) Xe Graphics' },
    ],
    ['nothing said', undefined, notDrawn],
    ['null', null, notDrawn],
    ['a text', 'accelerated', notDrawn],
    ['a flag that is no boolean', { accelerated: 'yes', glRenderer: 'x' }, notDrawn],
    ['a renderer that is no text', { accelerated: true, glRenderer: 7 }, notDrawn],
  ];
  for (const [name, said, expected] of cases)
    assert.deepEqual(hostCompositing({ __TESK_HOST_COMPOSITING__: said } as never), expected, name);
  // The report is left where the dialogs' surfaces read it.
  assert.equal(COMPOSITOR_REPORT_KEY, DESIGN_SYSTEM_KEY);
});
