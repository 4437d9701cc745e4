// The texts of the emergency unlock command. English is written; the locale files fill in as the languages are
// written (a key missing there falls back to English).
export const translations: Record<string, Record<string, string>> = {
  en: {
    'action_coordinator_force_bail.title': 'Emergency: Unlock Save',
    'action_coordinator_force_bail.category': 'System',
    'action_coordinator_force_bail.tooltip': 'Force-release locks and cancel pending ops to enable Save',
    'action_coordinator_force_bail.confirm':
      'Force-reset coordinator? This cancels pending operations, releases all locks, and may leave the app in a degraded state until reload. Use only to unlock Save. Continue?',
    'action_coordinator_force_bail.done':
      'Coordinator force-reset. Save is still available, but reload soon (degraded mode).',
    'action_coordinator_force_bail.failed': 'Failed to force-reset coordinator',
  },
};
