// The PIN lock that covers the staff application. Four digits, by keypad or keyboard, send one
// login; there is no submit button and no way to send fewer or more digits. When the application
// locked itself for a reason (the member's own PIN changed), the reason stands under the heading.

import { useRef, useState } from "react";
import { PinDots } from "../ui/PinDots";
import { IconButton } from "../ui/Icon";
import { PIN_LENGTH } from "../ui/keypad";
import { themeToggleLabel, toggleTheme, useTheme } from "../ui/theme";
import { formatDeviceClock, formatDeviceDate } from "../format/time";
import { useStore } from "../store/core";
import { clearPinError, loginWithPin } from "../store/actions";
import { Logo } from "./Logo";

export function PinLock() {
  const pinError = useStore((s) => s.pinError);
  const notice = useStore((s) => s.lockNotice);
  const clock = useStore((s) => formatDeviceClock(s.now));
  const date = useStore((s) => formatDeviceDate(s.now));
  const theme = useTheme();
  const toggle = themeToggleLabel(theme);
  const [digits, setDigits] = useState("");
  const [busy, setBusy] = useState(false);
  // The attempt in flight, read synchronously so a fast fifth key can never start a second one.
  const attempt = useRef(false);

  const enter = (next: string) => {
    if (attempt.current) return;
    if (next.length > digits.length) clearPinError();
    setDigits(next);
    if (next.length !== PIN_LENGTH) return;
    attempt.current = true;
    setBusy(true);
    void loginWithPin(next).then((ok) => {
      attempt.current = false;
      setBusy(false);
      if (!ok) setDigits("");
    });
  };

  return (
    <div className="pin-lock">
      <IconButton
        className="btn icon-btn pin-lock-theme"
        icon={toggle.icon}
        label={toggle.label}
        onClick={toggleTheme}
      />
      <div className="pin-lock-column">
        <Logo size={64} />
        <span className="pin-lock-name">Zelvorin</span>
        <span className="pin-lock-clock num">{clock}</span>
        <span className="pin-lock-date">{date}</span>
        <h1 className="pin-lock-heading">PIN gir</h1>
        {notice ? (
          <p className="pin-lock-notice" role="status">
            {notice}
          </p>
        ) : null}
        <PinDots digits={digits} setDigits={enter} busy={busy} error={pinError} />
      </div>
    </div>
  );
}
