// Catches what a page throws while it draws, so the frame and the navigation stay and the page
// shows its failure with a way to load the data again.
import { Component, type ReactNode } from 'react';
import { errorText } from '../lib/status';

interface PageBoundaryProps {
  /** Loads the data afresh; the page is drawn again once it has arrived. */
  reload: () => Promise<void>;
  children?: ReactNode;
}

export class PageBoundary extends Component<PageBoundaryProps, { failure: string | null }> {
  override state = { failure: null as string | null };

  static getDerivedStateFromError(error: unknown) {
    return { failure: errorText(error) };
  }

  private retry = async () => {
    await this.props.reload();
    this.setState({ failure: null });
  };

  override render() {
    if (this.state.failure === null) return this.props.children;
    return (
      <div className="notice notice-error" role="alert">
        <p>
          <strong>This page could not be shown.</strong>
        </p>
        <p>{this.state.failure}</p>
        <div className="notice-buttons">
          <button type="button" onClick={() => void this.retry()}>
            Refresh data
          </button>
        </div>
      </div>
    );
  }
}
