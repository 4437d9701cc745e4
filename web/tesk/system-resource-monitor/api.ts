// MEMORY_MONITOR@1 and SYSTEM_STORAGE_MONITOR@1: account of the memory and storage that
// plug-ins report, compared with a budget, as a pressure level.
import { serviceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

export type PressureLevel = 'low' | 'medium' | 'high' | 'critical';

export interface MemorySnapshot {
  measuredBytes: number;
  unattributedBytes: number;
  basis: 'measured' | 'estimated';
  limitBytes: number;
  sources: Record<string, number>;
  allocations: Record<string, Record<string, number>>;
  totalTracked: number;
  pressure: PressureLevel;
  timestamp: number;
}

export interface StorageSnapshot {
  sources: Record<string, number>;
  totalTracked: number;
  pressure: PressureLevel;
  timestamp: number;
  quotaBytes: number;
  estimatedUsageBytes: number;
  unattributedBytes?: number;
}

export interface ResourceMonitor<Snapshot> {
  reportBulkUpdate(source: string, bytes: number): void;
  reportAllocation(source: string, bytes: number, label?: string): void;
  reportFree(source: string, bytes: number, label?: string): void;
  getPressureLevel(): PressureLevel;
  getSnapshot(): Snapshot;
  onPressure(listener: (level: PressureLevel) => void): () => void;
}

export interface MemoryMonitor extends ResourceMonitor<MemorySnapshot> {
  registerProbe(name: string, probe: () => number): () => void;
}

export type StorageMonitor = ResourceMonitor<StorageSnapshot>;

export const MEMORY_MONITOR = serviceToken<MemoryMonitor>('MEMORY_MONITOR@1');
export const SYSTEM_STORAGE_MONITOR = serviceToken<StorageMonitor>('SYSTEM_STORAGE_MONITOR@1');

export interface PressureChange<Snapshot> {
  oldPressure: PressureLevel;
  newPressure: PressureLevel;
  snapshot: Snapshot;
}

export const MEMORY_MONITOR_READY = topic<{ pressure: PressureLevel }>('memory-monitor-ready');
export const STORAGE_MONITOR_READY = topic<{ pressure: PressureLevel }>('storage-monitor-ready');
export const MEMORY_PRESSURE_CHANGED = topic<PressureChange<MemorySnapshot>>('memory-pressure-changed');
export const STORAGE_PRESSURE_CHANGED = topic<PressureChange<StorageSnapshot>>('storage-pressure-changed');
