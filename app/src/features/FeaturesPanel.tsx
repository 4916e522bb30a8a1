// The Settings section that lists the optional features by group with their switches and option forms.
import { useId, useState } from 'react';
import { CollapsibleSection } from '../components/Section';
import { isFeatureActive, isFeatureOn } from '../lib/features';
import { platform, platformWords } from '../lib/platform';
import type { FeatureKey, Features, Preferences, Snapshot } from '../lib/types';
import { FeatureGroups, featureRegistry, type FeatureEntry } from './registry';
import styles from './FeaturesPanel.module.css';

export interface FeaturesPanelProps {
  snapshot: Snapshot;
  busy: boolean;
  savePreferences: (preferences: Preferences) => Promise<boolean>;
}

const moduleNote = 'Off hides it from the sidebar, Today, the menu bar and alerts. Your data is kept.';

export function infoLine(entry: FeatureEntry, features: Features, registry: readonly FeatureEntry[]): string {
  let line = entry.description;
  if (entry.isModule) line += ` ${moduleNote}`;
  if (entry.permission) line += ` Asks for ${entry.permission} access.`;
  if (entry.requires) {
    const name = registry.find((f) => f.id === entry.requires)?.label ?? entry.requires;
    const active = isFeatureActive(features, entry.requires);
    if (entry.builtIn) line += active ? ` Comes with ${name}.` : ` Comes with ${name}, which is off.`;
    else line += active ? ` Works together with ${name}.` : ` Turn on ${name} first.`;
  }
  return line;
}

/** The stored features with one feature's value replaced. */
function withValue<K extends FeatureKey>(features: Features, key: K, value: Features[K]): Features {
  return { ...structuredClone(features), [key]: value };
}

function switched(features: Features, entry: FeatureEntry, on: boolean): Features {
  const v = features[entry.id];
  if (typeof v === 'boolean') return withValue(features, entry.id, on);
  return withValue(features, entry.id, { ...structuredClone(v), enabled: on });
}

interface RowProps {
  entry: FeatureEntry;
  registry: readonly FeatureEntry[];
  snapshot: Snapshot;
  busy: boolean;
  save: (features: Features) => Promise<boolean>;
}

function FeatureRow({ entry, registry, snapshot, busy, save }: RowProps) {
  const features = snapshot.preferences.features;
  const ids = useId();
  // Closing the options hides the form, and a hidden form keeps no edits.
  const [optionsOpen, setOptionsOpen] = useState(false);
  const on = isFeatureOn(features, entry.id);
  const requirementActive = !entry.requires || isFeatureActive(features, entry.requires);
  const { Config } = entry;
  const config =
    on && requirementActive && Config && !entry.isModule ? (
      <Config
        id={entry.id}
        value={features[entry.id]}
        features={features}
        snapshot={snapshot}
        busy={busy}
        save={(value) => save(withValue(features, entry.id, value))}
      />
    ) : null;
  const info = <p className={styles.info} id={`${ids}-info`}>{infoLine(entry, features, registry)}</p>;
  if (entry.builtIn) {
    return (
      <li className={styles.row} data-feature={entry.id}>
        <span className={styles.check} aria-hidden="true">
          ✓
        </span>
        <span className={styles.label}>{entry.label}</span>
        {info}
        {config && <div className={styles.options}>{config}</div>}
      </li>
    );
  }
  return (
    <li className={styles.row} data-feature={entry.id}>
      <input
        type="checkbox"
        role="switch"
        className={styles.switch}
        id={`${ids}-switch`}
        aria-describedby={`${ids}-info`}
        checked={on}
        disabled={busy || (!requirementActive && !on)}
        onChange={(e) => {
          if (!requirementActive && !on) return;
          void save(switched(features, entry, e.currentTarget.checked));
        }}
      />
      <label className={styles.label} htmlFor={`${ids}-switch`}>
        {entry.label}
      </label>
      {info}
      {config && (
        <details className={styles.options} onToggle={(e) => setOptionsOpen(e.currentTarget.open)}>
          <summary>Options ↙</summary>
          {optionsOpen && config}
        </details>
      )}
    </li>
  );
}

export function FeaturesPanel({ snapshot, busy, savePreferences }: FeaturesPanelProps) {
  const p = platform();
  const device = platformWords(p).device;
  const registry = featureRegistry(p);
  const features = snapshot.preferences.features;
  const save = (next: Features) => savePreferences({ ...structuredClone(snapshot.preferences), features: next });
  return (
    <CollapsibleSection
      title="Features"
      aside={<span className={styles.tag}>{`APP-LOCAL · THIS ${device.toUpperCase()} ONLY`}</span>}
    >
      <p className={styles.intro}>
        {`Most features start on. Open a section to change them. These choices live on this ${device} only and never change the settings ${
          p === 'windows' ? 'in your shared data folder' : 'your phone widgets share'
        }.`}
      </p>
      {FeatureGroups.map(({ group, hint }) => {
        const rows = registry.filter((f) => f.group === group && !(f.macOnly && p === 'windows'));
        const switchable = rows.filter((f) => !f.builtIn);
        const onCount = switchable.filter((f) => isFeatureOn(features, f.id)).length;
        return (
          <details key={group} className={styles.group} data-group={group}>
            <summary className={styles.groupSummary}>
              <span className={styles.groupName}>{group}</span>
              <span className={styles.hint}>{hint}</span>
              {switchable.length > 0 && <span className={styles.count}>{`${onCount} of ${switchable.length} on`}</span>}
              <span aria-hidden="true">↙</span>
            </summary>
            <ul className={styles.rows}>
              {rows.map((entry) => (
                <FeatureRow
                  key={entry.id}
                  entry={entry}
                  registry={registry}
                  snapshot={snapshot}
                  busy={busy}
                  save={save}
                />
              ))}
            </ul>
          </details>
        );
      })}
    </CollapsibleSection>
  );
}
