// The pane wrapper's accessible labels; {header} is the pane's title.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'ui_component_pane.collapse': 'Collapse {header} pane',
    'ui_component_pane.expand': 'Expand {header} pane',
    'ui_component_pane.close': 'Close {header} pane',
  },
  fr: {
    'ui_component_pane.collapse': 'Replier le panneau {header}',
    'ui_component_pane.expand': 'Déplier le panneau {header}',
    'ui_component_pane.close': 'Fermer le panneau {header}',
  },
  es: {
    'ui_component_pane.collapse': 'Contraer el panel {header}',
    'ui_component_pane.expand': 'Expandir el panel {header}',
    'ui_component_pane.close': 'Cerrar el panel {header}',
  },
  de: {
    'ui_component_pane.collapse': 'Bereich {header} einklappen',
    'ui_component_pane.expand': 'Bereich {header} ausklappen',
    'ui_component_pane.close': 'Bereich {header} schließen',
  },
  sv: {
    'ui_component_pane.collapse': 'Fäll ihop panelen {header}',
    'ui_component_pane.expand': 'Fäll ut panelen {header}',
    'ui_component_pane.close': 'Stäng panelen {header}',
  },
  ja: {
    'ui_component_pane.collapse': '{header} パネルを折りたたむ',
    'ui_component_pane.expand': '{header} パネルを展開',
    'ui_component_pane.close': '{header} パネルを閉じる',
  },
  ko: {
    'ui_component_pane.collapse': '{header} 패널 접기',
    'ui_component_pane.expand': '{header} 패널 펼치기',
    'ui_component_pane.close': '{header} 패널 닫기',
  },
  'zh-Hans': {
    'ui_component_pane.collapse': '折叠 {header} 面板',
    'ui_component_pane.expand': '展开 {header} 面板',
    'ui_component_pane.close': '关闭 {header} 面板',
  },
  'zh-Hant': {
    'ui_component_pane.collapse': '摺疊 {header} 面板',
    'ui_component_pane.expand': '展開 {header} 面板',
    'ui_component_pane.close': '關閉 {header} 面板',
  },
  ru: {
    'ui_component_pane.collapse': 'Свернуть панель {header}',
    'ui_component_pane.expand': 'Развернуть панель {header}',
    'ui_component_pane.close': 'Закрыть панель {header}',
  },
  it: {
    'ui_component_pane.collapse': 'Comprimi il pannello {header}',
    'ui_component_pane.expand': 'Espandi il pannello {header}',
    'ui_component_pane.close': 'Chiudi il pannello {header}',
  },
  tr: {
    'ui_component_pane.collapse': '{header} panelini daralt',
    'ui_component_pane.expand': '{header} panelini genişlet',
    'ui_component_pane.close': '{header} panelini kapat',
  },
  'pt-PT': {
    'ui_component_pane.collapse': 'Recolher o painel {header}',
    'ui_component_pane.expand': 'Expandir o painel {header}',
    'ui_component_pane.close': 'Fechar o painel {header}',
  },
  ar: {
    'ui_component_pane.collapse': 'طي لوحة {header}',
    'ui_component_pane.expand': 'توسيع لوحة {header}',
    'ui_component_pane.close': 'إغلاق لوحة {header}',
  },
  vi: {
    'ui_component_pane.collapse': 'Thu gọn bảng {header}',
    'ui_component_pane.expand': 'Mở rộng bảng {header}',
    'ui_component_pane.close': 'Đóng bảng {header}',
  },
};
