// Four dots for a PIN being entered, its error line and a keypad. While not busy it also takes
// digits and Backspace from the keyboard anywhere in the page.

import { useEffect, useRef } from "react";
import { Keypad } from "./Keypad";
import { applyKey, keypadKeyFor, PIN_LENGTH, pinDotsLabel, type KeypadKey } from "./keypad";

export interface PinDotsProps {
  digits: string;
  setDigits: (digits: string) => void;
  busy?: boolean;
  error?: string | null;
}

export function PinDots({ digits, setDigits, busy = false, error = null }: PinDotsProps) {
  // The keyboard listener sees the digits of the latest drawing, not those it was set up with.
  const latest = useRef(digits);
  latest.current = digits;

  const press = (key: KeypadKey) => {
    const next = applyKey(latest.current, key, PIN_LENGTH);
    latest.current = next;
    setDigits(next);
  };

  useEffect(() => {
    if (busy) return;
    const onKey = (event: KeyboardEvent) => {
      const key = keypadKeyFor(event);
      if (!key) return;
      event.preventDefault();
      press(key);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  return (
    <div className="pin-dots">
      <div className="pin-dots-row" role="img" aria-label={pinDotsLabel(digits.length)}>
        {Array.from({ length: PIN_LENGTH }, (_, index) => (
          <span key={index} className={index < digits.length ? "pin-dot filled" : "pin-dot"} />
        ))}
      </div>
      <p className="pin-error" role="alert">
        {error ?? ""}
      </p>
      <Keypad
        disabled={busy}
        onDigit={(digit) => press({ kind: "digit", digit })}
        onClear={() => press({ kind: "clear" })}
        onBack={() => press({ kind: "back" })}
      />
    </div>
  );
}
