// The branches tab ("Şubeler"): the latest figures of every branch that publishes its summary
// into the shared branch folder. The core publishes this branch's own summary first, then reads
// the folder. Loaded when shown and on "Yenile"; a refusal leaves no card.

import { useCallback, useEffect, useRef, useState } from "react";
import { formatDateTime, formatMoney } from "../../format";
import { useStore } from "../../store/core";
import { runModule } from "../../store/modules";
import {
  branchFolder,
  headlineTotal,
  isStale,
  lastDay,
  NO_FOLDER_TEXT,
  sevenDaySum,
  type BranchSummary,
} from "./branchesLogic";

export function BranchesTab() {
  const folder = useStore((s) => branchFolder(s.modules));
  if (folder === null) {
    return (
      <div className="report-tab">
        <p className="card report-note">{NO_FOLDER_TEXT}</p>
      </div>
    );
  }
  return <BranchList />;
}

function BranchList() {
  const [branches, setBranches] = useState<BranchSummary[] | null>(null);
  const staffId = useStore((s) => s.staff?.id ?? null);
  const locked = useStore((s) => s.pinLocked);
  const now = useStore((s) => s.now);
  const generation = useRef(0);

  const load = useCallback(async () => {
    if (staffId === null || locked) return;
    generation.current += 1;
    const asked = generation.current;
    const answer = await runModule<BranchSummary[]>("branches");
    if (asked === generation.current) setBranches(Array.isArray(answer) ? answer : []);
  }, [staffId, locked]);

  useEffect(() => {
    void load();
    return () => {
      generation.current += 1;
    };
  }, [load]);

  const list = branches ?? [];
  return (
    <div className="report-tab">
      <div className="card report-summary report-headline">
        <div className="report-head-figure">
          <span className="muted">Bütün şubeler, son gün</span>
          <span className="report-big money">{formatMoney(headlineTotal(list))}</span>
        </div>
        <button type="button" className="btn" onClick={() => void load()}>
          Yenile
        </button>
      </div>
      <div className="branch-grid">
        {list.map((branch, index) => {
          const day = lastDay(branch);
          const stale = isStale(branch, now);
          return (
            <div key={`${branch.name}-${index}`} className="card branch-card">
              <h3 className="report-card-title">{branch.name}</h3>
              <span className={stale ? "tone-text-warn report-small" : "muted report-small"}>
                {branch.updated_at == null
                  ? "Son güncelleme yok"
                  : `Son güncelleme ${formatDateTime(branch.updated_at)}`}
              </span>
              <span className="report-big money">{formatMoney(day?.total_kurus ?? 0)}</span>
              <span className="muted">
                {day?.date ?? ""} · {day?.order_count ?? 0} adisyon
              </span>
              <span className="muted report-small">
                7 gün {formatMoney(sevenDaySum(branch))} · Açık {branch.open_count ?? 0} hesap,{" "}
                {formatMoney(branch.open_kurus ?? 0)}
              </span>
            </div>
          );
        })}
      </div>
    </div>
  );
}
