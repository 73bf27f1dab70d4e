// The printers ("Yazıcılar"): address, port and switch of each print target with a test print,
// and the most recent print jobs with a retry for those that did not print.

import { useCallback, useEffect, useState } from "react";
import { api } from "../../api/commands";
import type { PrintJob, Printer } from "../../api/types";
import { failureText } from "../../store/core";
import { showNotice } from "../../store/actions";
import { Section, Switch, buttonClass, primaryButtonClass } from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import {
  PRINTERS_FAILED_TEXT,
  PRINTER_SAVED_TEXT,
  PRINTER_SAVE_FAILED_TEXT,
  RETRY_FAILED_TEXT,
  TEST_FAILED_TEXT,
  jobOutcome,
  jobTargetLabel,
  portNumber,
  retryOffered,
  statusLabel,
  targetLabel,
} from "./printerLogic";

const JOB_LIMIT = 12;

interface RowEdit {
  host: string;
  port: string;
  enabled: boolean;
}

export function PrintersPage({ staffId }: AdminPageProps) {
  const [printers, setPrinters] = useState<Printer[]>([]);
  const [jobs, setJobs] = useState<PrintJob[]>([]);
  const [edits, setEdits] = useState<Record<string, RowEdit>>({});
  // The line holds either a reload failure (cleared by the next good reload) or an outcome.
  const [message, setMessage] = useState<{ text: string; fromReload: boolean } | null>(null);

  const reload = useCallback(async () => {
    try {
      const loaded = await api.printers(staffId);
      const recent = await api.printJobs(JOB_LIMIT);
      setPrinters(loaded);
      setJobs(recent);
      setMessage((current) => (current?.fromReload ? null : current));
    } catch (failure) {
      setMessage({ text: failureText(failure, PRINTERS_FAILED_TEXT), fromReload: true });
    }
  }, [staffId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const edit = (printer: Printer): RowEdit =>
    edits[printer.target] ?? {
      host: printer.host,
      port: String(printer.port),
      enabled: printer.enabled,
    };
  const change = (printer: Printer, patch: Partial<RowEdit>) =>
    setEdits((current) => ({ ...current, [printer.target]: { ...edit(printer), ...patch } }));

  const save = async (printer: Printer) => {
    const row = edit(printer);
    try {
      await api.savePrinter({
        target: printer.target,
        host: row.host,
        port: portNumber(row.port),
        enabled: row.enabled,
        staffId,
      });
    } catch (failure) {
      setMessage({ text: failureText(failure, PRINTER_SAVE_FAILED_TEXT), fromReload: false });
      return;
    }
    await reload();
    showNotice(PRINTER_SAVED_TEXT);
  };

  const answered = async (call: () => Promise<PrintJob>, retry: boolean) => {
    let job: PrintJob;
    try {
      job = await call();
    } catch (failure) {
      setMessage({
        text: failureText(failure, retry ? RETRY_FAILED_TEXT : TEST_FAILED_TEXT),
        fromReload: false,
      });
      return;
    }
    await reload();
    const outcome = jobOutcome(job, retry);
    setMessage(outcome === null ? null : { text: outcome, fromReload: false });
  };

  return (
    <div className="admin-list admin-printers">
      <p className="section-hint">
        Ağ yazıcısının IP adresini yaz, port genelde 9100. Adres “spool” ise fiş kâğıda değil
        dosyaya yazılır.
      </p>
      <p className="admin-error" role="alert">
        {message?.text ?? ""}
      </p>
      {printers.map((printer) => {
        const row = edit(printer);
        return (
          <div key={printer.target} className="card admin-printer-row">
            <strong className="admin-printer-label">{targetLabel(printer.target)}</strong>
            <input
              className="field admin-host"
              aria-label="Yazıcı adresi"
              value={row.host}
              onChange={(event) => change(printer, { host: event.target.value })}
            />
            <input
              className="field admin-port"
              aria-label="Port"
              inputMode="numeric"
              value={row.port}
              onChange={(event) => change(printer, { port: event.target.value })}
            />
            <div className="admin-printer-switch">
              <Switch
                label="Açık"
                checked={row.enabled}
                onChange={(enabled) => change(printer, { enabled })}
              />
            </div>
            <div className="admin-actions">
              <button
                type="button"
                className={primaryButtonClass}
                onClick={() => void save(printer)}
              >
                Kaydet
              </button>
              <button
                type="button"
                className={buttonClass}
                onClick={() => void answered(() => api.testPrinter(printer.target, staffId), false)}
              >
                Dene
              </button>
            </div>
          </div>
        );
      })}
      <Section title="Son fişler">
        {jobs.length === 0 ? <p className="muted">Henüz fiş yok.</p> : null}
        {jobs.map((job) => (
          <div key={job.id} className="card admin-job">
            <div className="admin-job-head">
              <strong>
                {jobTargetLabel(job.target)} · {statusLabel(job.status)}
              </strong>
              {retryOffered(job) ? (
                <button
                  type="button"
                  className={buttonClass}
                  onClick={() => void answered(() => api.retryPrint(job.id), true)}
                >
                  Yeniden dene
                </button>
              ) : null}
            </div>
            {job.error ? (
              <p className={job.status === "PRINTED" ? "admin-message" : "admin-error"}>
                {job.error}
              </p>
            ) : null}
            <pre className="admin-preview">{job.preview}</pre>
          </div>
        ))}
      </Section>
    </div>
  );
}
