// Where batches may go. Only an absolute http(s) endpoint counts: with the web service's
// address empty (this build) the endpoint would be a path on the page's own server, so no
// transmission is usable and nothing is sent, neither by fetch nor by beacon.
import type { TelemetryEvent, TelemetryTransmission } from './api.ts';

export function usableTransmission(transmission: TelemetryTransmission | undefined): TelemetryTransmission | null {
  if (!transmission?.enabled || !transmission.appId || !transmission.endpoint) return null;
  try {
    const url = new URL(transmission.endpoint);
    return url.protocol === 'https:' || url.protocol === 'http:' ? transmission : null;
  } catch {
    return null;
  }
}

// Groups by app (an event's own, else the configured one) in order of first appearance.
export function groupByApp(events: readonly TelemetryEvent[], appId: string): Map<string, TelemetryEvent[]> {
  const groups = new Map<string, TelemetryEvent[]>();
  for (const event of events) {
    const app = event.app ?? appId;
    const group = groups.get(app) ?? [];
    group.push(event);
    groups.set(app, group);
  }
  return groups;
}

// The body of one group: the events without their app member, and the page's referrer.
export function batchBody(events: readonly TelemetryEvent[], referrer: string): string {
  return JSON.stringify({ events: events.map(({ app: _app, ...event }) => event), referrer });
}

export function groupAddress(endpoint: string, app: string): string {
  return `${endpoint}?app=${encodeURIComponent(app)}`;
}
