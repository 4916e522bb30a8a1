// The page of each view id. Views register here as they are built; an id without one shows a
// plain line instead of a page.
import type { ComponentType } from 'react';
import type { FeatureViewProps, ViewProps } from '../features/registry';

export interface ShellViewProps extends FeatureViewProps {
  navigate: (id: string) => void;
  openSetup: () => void;
  space?: string;
}

export interface SetupWizardProps extends FeatureViewProps {
  close: () => void;
}

export const views: {
  pages: Partial<Record<string, ComponentType<ShellViewProps>>>;
  spacePage?: ComponentType<ShellViewProps>;
  setupWizard?: ComponentType<SetupWizardProps>;
} = { pages: {} };

export type { ViewProps };
