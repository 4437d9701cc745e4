// Whether a disclosure section starts collapsed, and the setting that remembers it. The
// remembered text wins over the section's default; anything but "true" means open.
export const sectionSettingKey = (sectionId: string) => `tesk-section-${sectionId}`;

export function initialCollapsed(stored: string | null, defaultOpen: boolean): boolean {
  return stored === null ? !defaultOpen : stored === 'true';
}

export interface SectionSettings {
  get(key: string): string | null;
  set(key: string, value: string): void;
}
