// The environment the desktop app runs in for a bench: a home of its own (its XDG folders
// beneath it) and, as the desktop tests run it, no sandbox as root in a container, no DMA-BUF
// renderer nor accessibility or session bus on a virtual display.
import { join } from 'node:path';

export function desktopAppEnv(home: string, runtime: string): Record<string, string> {
  return {
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_STATE_HOME: join(home, 'state'),
    XDG_CACHE_HOME: join(home, 'cache'),
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    NO_AT_BRIDGE: '1',
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-session-bus')}`,
    GDK_BACKEND: 'x11',
  };
}
