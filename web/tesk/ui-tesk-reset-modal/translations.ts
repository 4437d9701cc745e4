// The reset confirmation's texts in the fifteen languages.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'tesk_reset.title': 'New Chart',
    'tesk_reset.prose':
      'Start a new chart? The current one will be cleared. You can undo this to restore it. Save it first from the Chart File modal if you want to keep it.',
    'tesk_reset.cancel': 'Cancel',
    'tesk_reset.confirm': 'New Chart',
  },
  fr: {
    'tesk_reset.title': 'Nouvelle grille',
    'tesk_reset.prose':
      'Commencer une nouvelle grille ? La grille actuelle sera effacée. Vous pourrez annuler pour la retrouver. Enregistrez-la d’abord depuis la fenêtre Fichier de grille si vous voulez la garder.',
    'tesk_reset.cancel': 'Annuler',
    'tesk_reset.confirm': 'Nouvelle grille',
  },
  es: {
    'tesk_reset.title': 'Nuevo gráfico',
    'tesk_reset.prose':
      '¿Empezar un gráfico nuevo? El actual se borrará. Puedes deshacerlo para recuperarlo. Guárdalo antes desde la ventana Archivo de gráfico si quieres conservarlo.',
    'tesk_reset.cancel': 'Cancelar',
    'tesk_reset.confirm': 'Nuevo gráfico',
  },
  de: {
    'tesk_reset.title': 'Neue Strickschrift',
    'tesk_reset.prose':
      'Eine neue Strickschrift beginnen? Die aktuelle wird geleert. Mit Rückgängig stellst du sie wieder her. Speichere sie vorher im Dialog „Strickschrift-Datei“, wenn du sie behalten möchtest.',
    'tesk_reset.cancel': 'Abbrechen',
    'tesk_reset.confirm': 'Neue Strickschrift',
  },
  sv: {},
  ja: {},
  ko: {},
  'zh-Hans': {},
  'zh-Hant': {},
  ru: {},
  it: {},
  tr: {},
  'pt-PT': {},
  ar: {},
  vi: {},
};
