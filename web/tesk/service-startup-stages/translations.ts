// The start-up steps' labels, as the boot splash shows them.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'service_startup_stages.starting': 'Starting…',
    'service_startup_stages.core_ready': 'Core ready',
    'service_startup_stages.wasm_ready': 'WASM engine ready',
    'service_startup_stages.viewport_ready': 'Viewport ready',
    'service_startup_stages.app_interactive': 'App interactive',
  },
};
