// Day and night looks: which one shows, and the custom properties the user's appearance drives.
import type { Appearance, Settings, ThemeMode } from './types';

export type Look = 'day' | 'night';

export const dayPalette = {
  background: '#f4f3ed',
  text: '#202820',
  green: '#18764b',
  blue: '#286a9f',
  red: '#b43737',
  orange: '#a34b15',
  yellow: '#80620b',
} as const satisfies Partial<Appearance>;

export function effectiveLook(chosen: ThemeMode, systemNight: boolean): Look {
  return chosen === 'night' || (chosen === 'auto' && systemNight) ? 'night' : 'day';
}

const sizeKeys = ['gap', 'radius', 'cellSize'] as const;

/** The inline properties of the root for a look: colours and opacities only at night. */
export function themeProperties(appearance: Appearance, look: Look): Record<string, string> {
  const out: Record<string, string> = {};
  if (look === 'night') {
    for (const [key, value] of Object.entries(appearance)) {
      if (!(sizeKeys as readonly string[]).includes(key)) out[`--${key}`] = String(value);
    }
  }
  for (const key of sizeKeys) out[`--${key}`] = `${appearance[key]}px`;
  return out;
}

/** The settings the views draw with in the day look: the day palette in place of the user's colours. */
export function dayAdjusted(settings: Settings): Settings {
  return { ...settings, appearance: { ...settings.appearance, ...dayPalette } };
}

/** Sets the look on the root element, dropping inline properties of the previous look. */
export function applyTheme(
  root: HTMLElement,
  chosen: ThemeMode,
  systemNight: boolean,
  properties: Record<string, string> | null,
): void {
  root.dataset.theme = chosen;
  root.dataset.systemTheme = systemNight ? 'night' : 'day';
  if (!properties) return;
  for (const name of Array.from(root.style)) {
    if (name.startsWith('--') && !(name in properties)) root.style.removeProperty(name);
  }
  for (const [name, value] of Object.entries(properties)) root.style.setProperty(name, value);
}
