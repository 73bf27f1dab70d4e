// The digit keypad: 1 to 9, then "Temizle", 0 and the back key, keys at least 56 px high.

import { IconButton } from "./Icon";
import { BACK_LABEL, CLEAR_LABEL, KEYPAD_KEYS } from "./keypad";

export interface KeypadProps {
  onDigit: (digit: string) => void;
  onClear: () => void;
  onBack: () => void;
  disabled?: boolean;
}

export function Keypad({ onDigit, onClear, onBack, disabled = false }: KeypadProps) {
  return (
    <div className="keypad">
      {KEYPAD_KEYS.map((key) => {
        if (key.kind === "digit") {
          return (
            <button
              key={key.digit}
              type="button"
              className="btn keypad-key"
              disabled={disabled}
              onClick={() => onDigit(key.digit)}
            >
              {key.digit}
            </button>
          );
        }
        if (key.kind === "clear") {
          return (
            <button
              key="clear"
              type="button"
              className="btn keypad-key"
              disabled={disabled}
              onClick={onClear}
            >
              {CLEAR_LABEL}
            </button>
          );
        }
        return (
          <IconButton
            key="back"
            className="btn keypad-key"
            icon="erase"
            label={BACK_LABEL}
            disabled={disabled}
            onClick={onBack}
          />
        );
      })}
    </div>
  );
}
