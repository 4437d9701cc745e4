// A page script that stands in for the desktop shell's binding in page tests (add it with
// context.addInitScript), so the page takes the desktop paths: settings and binary stores in
// memory, the given files waiting at start, every call recorded, and saves through /save-file.
export function standInShell(pending: Array<{ path: string; data: string }> = []): string {
  return `
    const calls = [];
    const stores = new Map();
    const pending = ${JSON.stringify(pending.map((file) => ({ ...file, ext: 'tesk', contents: null })))};
    Object.defineProperty(window, '__TESK_HOST__', {
      value: Object.freeze({
        calls,
        invoke: async (command, args, options) => {
          calls.push(command);
          if (command === 'storage_settings_read') return {};
          if (command === 'storage_settings_write') return null;
          if (command === 'get_pending_files') return pending.splice(0);
          if (command === 'get_save_secret') return 'stand-in-secret';
          if (command === 'storage_list') return [];
          if (command === 'storage_get') {
            const value = stores.get(args.store + '/' + args.key);
            return value ? new Uint8Array([1, ...value]) : new Uint8Array([0]);
          }
          if (command === 'storage_put') {
            stores.set(decodeURIComponent(options.headers['x-store']) + '/' + decodeURIComponent(options.headers['x-key']), args);
            return null;
          }
          throw 'unknown command ' + command;
        },
        listen: () => () => {},
      }),
    });`;
}
