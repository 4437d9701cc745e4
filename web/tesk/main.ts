// The main bundle: the kernel and the manifests of bundle-list.ts. Loaded by the entry module
// once the page's settings are installed; each plug-in's code comes in its own chunk when the
// kernel activates it.
import { startApplication } from './app-root/start-application.ts';
import { APPLICATION_BUNDLES } from './bundle-list.ts';

await startApplication(APPLICATION_BUNDLES);
