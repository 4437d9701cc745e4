// The start-up texts: recovery failures, the autosave's health and the gallery load. English is
// written; the locale files fill in as the languages are written (a key missing there falls
// back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_startup.gallery_loading': 'Loading gallery chart…',
    'tesk_startup.gallery_loaded': 'Gallery chart loaded!',
    'tesk_startup.gallery_failed': 'The gallery chart could not be loaded. Check your connection and reload the page.',
    'tesk_startup.gallery_not_found': 'This gallery chart no longer exists.',
    'tesk_startup.recovery.read_failed':
      'Your last session could not be read from this browser. Autosave continues with a new chart.',
    'tesk_startup.recovery.restore_failed':
      'Your last session could not be restored. Autosave has resumed with a new chart.',
    'tesk_startup.recovery.archive_failed':
      'Your recovered chart is open, but saving its recovery archive failed. The old recovery copy was kept.',
    'tesk_startup.recovery.rollback_failed':
      'Opening failed and the chart could not be put back exactly as it was, so it may be incomplete. Check it and use Save to keep a copy.',
    'tesk_startup.recovery.failed': 'Your last session could not be restored. Autosave continues with a new chart.',
    'tesk_startup.autosave.failing':
      'Autosave to this browser is failing, so your latest changes are not saved here. Use Save to download a copy.',
    'tesk_startup.autosave.recovered': 'Autosave is working again.',
    'tesk_startup.autosave.superseded':
      'Local storage was upgraded or deleted by another tab, so changes are no longer saved in this browser. Use Save to download a copy, then reload this page.',
  },
};
