// Which optional features are on, and which are active given what they require.
import type { FeatureKey, Features } from './types';

export const moduleFeatures = ['countdown', 'habits', 'focus', 'sleep'] as const satisfies readonly FeatureKey[];

export const featureRequires: Partial<Record<FeatureKey, FeatureKey>> = {
  roomBeforeEvent: 'radar',
  autoCycle: 'focus',
  focusShortcuts: 'focus',
  awayDetection: 'focus',
};

export const builtInFeatures: readonly FeatureKey[] = [
  'roomBeforeEvent',
  'focusShortcuts',
  'exportHistory',
  'commandPalette',
  'extraCountdowns',
];

export function isFeatureOn(features: Features, key: FeatureKey): boolean {
  if (builtInFeatures.includes(key)) return true;
  const v = features[key] as unknown;
  if (typeof v === 'boolean') return v;
  return typeof v === 'object' && v !== null && (v as { enabled?: unknown }).enabled === true;
}

export function isFeatureActive(features: Features, key: FeatureKey): boolean {
  const required = featureRequires[key];
  return isFeatureOn(features, key) && (required === undefined || isFeatureActive(features, required));
}
