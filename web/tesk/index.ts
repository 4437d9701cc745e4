// The entry module of the start page: load and install the settings, then the main bundle.
// The main bundle is imported by its address, so it stays a bundle of its own that never
// loads when the settings cannot be read.
import { teskMigration } from './app-storage/local-storage-migration.ts';
import { appStarter } from './native-shell/app-starter.ts';

const mainBundle = new URL('./main.js', import.meta.url).href;

await appStarter(teskMigration, () => import(mainBundle));
