// Screens that the page fetches only when they are first opened: the administration and the
// reports are large and most devices (a tablet that takes orders, the kitchen's screen) never
// open them, so their code stays out of what every device loads at start. While the code is on
// its way the screen area shows the frame's grey placeholder tiles; when it cannot be fetched
// (the device lost the network for a moment) the area says so and offers to try again, and the
// rest of the application keeps working.

import { Component, lazy, Suspense, useState, type ComponentType, type ReactNode } from "react";

const PLACEHOLDER_TILES = 8;

export const SCREEN_LOAD_FAILED_TEXT = "Ekran yüklenemedi. Bağlantıyı kontrol edip yeniden dene.";
export const RETRY_LABEL = "Yeniden dene";

// The grey tiles the screen area shows while it has nothing to show yet.
export function Placeholders() {
  return (
    <div className="placeholder-grid" aria-hidden="true">
      {Array.from({ length: PLACEHOLDER_TILES }, (_, index) => (
        <div key={index} className="placeholder-tile" />
      ))}
    </div>
  );
}

interface BoundaryProps {
  onRetry: () => void;
  children: ReactNode;
}

// Catches the failed fetch of a screen's code, which would otherwise take the whole page down.
class LoadBoundary extends Component<BoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="screen-load-failed" role="alert">
        <p>{SCREEN_LOAD_FAILED_TEXT}</p>
        <button type="button" className="btn" onClick={this.props.onRetry}>
          {RETRY_LABEL}
        </button>
      </div>
    );
  }
}

// A screen whose code `load` fetches the first time it is drawn. A failed fetch is not kept:
// "Yeniden dene" fetches again.
export function lazyScreen(load: () => Promise<ComponentType>): ComponentType {
  const fresh = () => lazy(async () => ({ default: await load() }));
  let Loaded = fresh();
  function LazyScreen() {
    const [attempt, setAttempt] = useState(0);
    const retry = () => {
      Loaded = fresh();
      setAttempt((count) => count + 1);
    };
    return (
      <LoadBoundary key={attempt} onRetry={retry}>
        <Suspense fallback={<Placeholders />}>
          <Loaded />
        </Suspense>
      </LoadBoundary>
    );
  }
  return LazyScreen;
}
