// The manager approval that voiding a line already sent to the kitchen needs. The frame shows it
// while the store holds a pending void; the fourth digit sends the PIN at once.

import { useState } from "react";
import { useStore } from "../../store/core";
import { closeManagerOverride } from "../../store/actions";
import { Dialog } from "../../ui/Dialog";
import { PinDots } from "../../ui/PinDots";
import { PIN_LENGTH } from "../../ui/keypad";
import { confirmManagerOverride } from "./orderActions";

export function ManagerApprovalDialog() {
  const error = useStore((s) => s.error);
  const [digits, setDigits] = useState("");
  const [busy, setBusy] = useState(false);

  const enter = async (next: string) => {
    if (busy) return;
    setDigits(next);
    if (next.length !== PIN_LENGTH) return;
    setBusy(true);
    const accepted = await confirmManagerOverride(next);
    setBusy(false);
    if (!accepted) setDigits("");
  };

  return (
    <Dialog
      title="Yönetici onayı"
      subtitle="Mutfağa giden ürün iptal edilecek"
      onClose={closeManagerOverride}
    >
      <PinDots digits={digits} setDigits={(next) => void enter(next)} busy={busy} error={error} />
    </Dialog>
  );
}
