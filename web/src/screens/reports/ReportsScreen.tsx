// The reports screen ("Raporlar"): the heading, a row of tabs and the chosen tab below. Each tab
// is built afresh when chosen, so switching drops its state (dates, opened rows). No tab polls.

import { useState, type ComponentType } from "react";
import { Chip } from "../../ui";
import { BranchesTab } from "./BranchesTab";
import { DayEndTab } from "./DayEndTab";
import { DocumentsTab } from "./DocumentsTab";
import { InsightsTab } from "./InsightsTab";
import { LossTab } from "./LossTab";
import { PeriodTab } from "./PeriodTab";
import { ProfitTab } from "./ProfitTab";
import { REPORT_TABS, type ReportTab } from "./reportsLogic";
import { StaffTab } from "./StaffTab";
import "./reports.css";

const TAB_COMPONENTS: Readonly<Record<ReportTab, ComponentType>> = {
  day: DayEndTab,
  period: PeriodTab,
  profit: ProfitTab,
  insights: InsightsTab,
  loss: LossTab,
  staff: StaffTab,
  documents: DocumentsTab,
  branches: BranchesTab,
};

export function ReportsScreen() {
  const [tab, setTab] = useState<ReportTab>("day");
  const Shown = TAB_COMPONENTS[tab];
  return (
    <div className="reports-screen">
      <h1 className="reports-title">Raporlar</h1>
      <div className="report-tabs" role="group" aria-label="Rapor">
        {REPORT_TABS.map(([key, label]) => (
          <Chip key={key} on={key === tab} onClick={() => setTab(key)}>
            {label}
          </Chip>
        ))}
      </div>
      <Shown key={tab} />
    </div>
  );
}
