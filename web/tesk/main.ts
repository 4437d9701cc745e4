// The main bundle: the kernel and every plug-in of bundle-list.ts. Loaded by the entry module
// once the page's settings are installed.
import { startApplication } from './app-root/start-application.ts';
import { loadBundles } from './bundle-list.ts';

await startApplication(() => loadBundles());
