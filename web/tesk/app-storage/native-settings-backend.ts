// The settings backend of the desktop shell: the shell's settings file through the commands
// storage_settings_read and storage_settings_write.
import type { SettingsBackend, SettingsChangeRecord } from './settings-backend.ts';
import type { ShellInvoke } from './shell-invoke.ts';

export class NativeSettingsBackend implements SettingsBackend {
  constructor(private readonly invoke: ShellInvoke) {}

  async readAll(): Promise<Map<string, string>> {
    const answer = await this.invoke('storage_settings_read');
    if (
      typeof answer !== 'object' ||
      answer === null ||
      Array.isArray(answer) ||
      ArrayBuffer.isView(answer) ||
      answer instanceof ArrayBuffer
    ) {
      throw new Error('storage_settings_read did not return an object');
    }
    const values = new Map<string, string>();
    for (const [key, value] of Object.entries(answer)) {
      if (typeof value !== 'string')
        throw new Error(`settings.json holds a non-string value at ${JSON.stringify(key)}`);
      values.set(key, value);
    }
    return values;
  }

  // The file cannot add, so an integer add is sent as its summed total (last writer wins).
  async write(changes: readonly SettingsChangeRecord[]): Promise<Map<string, number>> {
    const totals = new Map<string, number>();
    if (changes.length === 0) return totals;
    for (const change of changes) {
      if (change.add !== undefined && change.value === null)
        throw new Error(`An add to ${change.key} carries no value`);
    }
    await this.invoke('storage_settings_write', {
      changes: changes.map(({ key, value }) => ({ key, value })),
    });
    for (const change of changes) {
      if (change.add !== undefined) totals.set(change.key, Number(change.value));
    }
    return totals;
  }
}
