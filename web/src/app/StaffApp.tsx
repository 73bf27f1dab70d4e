// The staff application's frame: navigation, the default-PIN banner, the live strips, the
// current screen with its overlays, the toasts, the PIN lock, and the timers that keep the
// shared data fresh. It owns no data beyond its timers; everything it shows comes from the store.

import { useEffect, useRef } from "react";
import { getState, useStore } from "../store/core";
import { isTextFieldFocused } from "../store/dom";
import {
  load,
  lockStaff,
  refreshFloor,
  refreshLowStock,
  refreshOrder,
  tick,
} from "../store/actions";
import { OVERLAY_NAMES, overlayShown, type Overlay } from "../store/screens";
import { FoldingBanner } from "../ui/FoldingBanner";
import { Toasts } from "../ui/Toasts";
import { LiveStrips } from "../screens/strips/LiveStrips";
import { shouldIdleLock } from "./idle";
import { Navigation } from "./Navigation";
import { PinLock } from "./PinLock";
import { Placeholders } from "./lazyScreen";
import { AVAILABLE, COMPONENTS } from "./screens";

export const DEFAULT_PIN_WARNING =
  "Kurulumla gelen PIN'ler hâlâ geçerli. Yönetim → Personel'den değiştir.";
// Shown while the LAN server refuses logins from new devices after a flood of wrong PINs; the
// polled cash status carries the server's flag (always false in the window).
export const LOGIN_CLOSED_WARNING =
  "Ağda çok sayıda yanlış PIN denendi; yeni cihazlardan giriş bir süre kapalı";

function useFrameTimers(): void {
  const lastInput = useRef(Date.now());

  useEffect(() => {
    const noteInput = () => {
      lastInput.current = Date.now();
    };
    const inputEvents = ["pointerdown", "keydown", "touchstart"] as const;
    for (const name of inputEvents)
      window.addEventListener(name, noteInput, { capture: true, passive: true });

    void load();
    const timers = [
      setInterval(tick, 1000),
      setInterval(() => void refreshFloor(), 2000),
      setInterval(() => void refreshOrder(), 2000),
      setInterval(() => void refreshLowStock(), 30_000),
      setInterval(() => {
        if (shouldIdleLock(getState(), lastInput.current, Date.now(), isTextFieldFocused()))
          lockStaff();
      }, 1000),
    ];
    return () => {
      for (const name of inputEvents)
        window.removeEventListener(name, noteInput, { capture: true });
      for (const timer of timers) clearInterval(timer);
    };
  }, []);
}

function CurrentScreen() {
  const ready = useStore((s) => s.ready);
  const screen = useStore((s) => s.screen);
  if (!ready) return <Placeholders />;
  const Shown = COMPONENTS[screen];
  return Shown ? <Shown /> : null;
}

// An overlay of the registry, drawn while the store says it shows.
function OverlaySlot({ name }: { name: Overlay }) {
  const shown = useStore((s) => overlayShown(name, s));
  const Shown = COMPONENTS[name];
  return shown && Shown ? <Shown /> : null;
}

export function StaffApp() {
  useFrameTimers();
  const locked = useStore((s) => s.pinLocked);
  const defaultPins = useStore((s) => s.staff?.default_pins === true);
  const loginClosed = useStore((s) => s.cash.new_device_login_closed === true);

  return (
    <div className="app-root">
      <div className="app-shell" inert={locked}>
        <Navigation available={AVAILABLE} />
        <main className="app-content">
          {defaultPins ? (
            <FoldingBanner className="default-pin-banner" text={DEFAULT_PIN_WARNING} />
          ) : null}
          {loginClosed ? (
            <FoldingBanner className="login-closed-banner" text={LOGIN_CLOSED_WARNING} />
          ) : null}
          <LiveStrips />
          <div className="app-screen">
            <CurrentScreen />
          </div>
        </main>
      </div>
      {OVERLAY_NAMES.map((name) => (
        <OverlaySlot key={name} name={name} />
      ))}
      {locked ? <PinLock /> : null}
      <Toasts />
    </div>
  );
}
