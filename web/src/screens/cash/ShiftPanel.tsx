// The shift panel of the cash sheet: the member's own open shift with its start and length, and
// the button that starts or ends it. Loaded once when the sheet opens; it does not poll.

import { formatTime } from "../../format";
import { useStore } from "../../store/core";
import { runModule, useModuleList } from "../../store/modules";
import { ConfirmButton } from "../../ui";
import { shiftLine, type OpenShift } from "./cashLogic";

export function ShiftPanel() {
  // undefined until the first answer.
  const { data: shift, reload } = useModuleList<OpenShift | null>("shift_status");
  const line = useStore((s) => (shift === undefined ? "" : shiftLine(shift, s.now, formatTime)));

  async function change(action: "start_shift" | "end_shift") {
    await runModule(action);
    await reload();
  }

  return (
    <section className="card shift-panel" aria-label="Vardiyan">
      <div className="shift-text">
        <span className="shift-title">Vardiyan</span>
        <span className="muted num">{line}</span>
      </div>
      {shift === undefined ? null : shift !== null ? (
        <ConfirmButton
          label="Vardiyayı bitir"
          confirmLabel="Bitirilsin mi?"
          onConfirm={() => void change("end_shift")}
        />
      ) : (
        <button type="button" className="btn" onClick={() => void change("start_shift")}>
          Vardiyaya başla
        </button>
      )}
    </section>
  );
}
