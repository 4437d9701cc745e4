// The memory tiers a simulation runs in, the limits each gives, and the chart cell limit that
// follows from the tier and the yarn's subdivision. Pure; any thread.
import type { MemoryTier } from './backend.ts';

export interface TierRecord {
  storageBindingBytes: number;
  segBits: number;
  maxSimVerts: number;
  maxSimCells: number;
}

// maxSimVerts is 80 % of the yarn points the engine's segment index (segBits wide) addresses.
export const SIM_MEMORY_TIERS: Readonly<Record<MemoryTier, TierRecord>> = Object.freeze({
  default: { storageBindingBytes: 134217728, segBits: 19, maxSimVerts: 419430, maxSimCells: 3200 },
  mid: { storageBindingBytes: 268435456, segBits: 20, maxSimVerts: 838860, maxSimCells: 6400 },
});

const TIER_RANK: Readonly<Record<MemoryTier, number>> = { default: 0, mid: 1 };

export function isMemoryTier(value: unknown): value is MemoryTier {
  return value === 'default' || value === 'mid';
}

export function tierLimits(tier: MemoryTier): { maxSimVerts: number; maxSimCells: number } {
  const { maxSimVerts, maxSimCells } = SIM_MEMORY_TIERS[tier];
  return { maxSimVerts, maxSimCells };
}

export function simCellLimit(tier: MemoryTier, subdivision: number): number {
  if (typeof subdivision !== 'number' || !Number.isFinite(subdivision) || subdivision < 0.25 || subdivision > 4) {
    throw new Error('subdivision must be between 0.25 and 4');
  }
  return Math.floor((SIM_MEMORY_TIERS[tier].maxSimCells * 4) / subdivision);
}

export interface AdapterLimits {
  maxStorageBufferBindingSize: number;
  maxBufferSize: number;
}

export function tierFromAdapterLimits(limits: AdapterLimits): MemoryTier {
  const mid = SIM_MEMORY_TIERS.mid.storageBindingBytes;
  return limits.maxStorageBufferBindingSize >= mid && limits.maxBufferSize >= mid ? 'mid' : 'default';
}

// The page address's simtier ("default" or "mid"; anything else is ignored).
export function simTierOverride(search: string): MemoryTier | null {
  const value = new URLSearchParams(search).get('simtier');
  return isMemoryTier(value) ? value : null;
}

// The override can lower the tier the adapter allows, never raise it.
export function chooseSimTier(limits: AdapterLimits, search: string): MemoryTier {
  const granted = tierFromAdapterLimits(limits);
  const asked = simTierOverride(search);
  return asked !== null && TIER_RANK[asked] < TIER_RANK[granted] ? asked : granted;
}

export function requiredLimitsForTier(tier: MemoryTier): Record<string, number> {
  return {
    maxComputeWorkgroupSizeX: 256,
    maxComputeInvocationsPerWorkgroup: 256,
    maxStorageBuffersPerShaderStage: 8,
    maxStorageBufferBindingSize: SIM_MEMORY_TIERS[tier].storageBindingBytes,
  };
}
