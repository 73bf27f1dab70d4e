// The backup page ("Yedek"): when the database was last backed up, a backup on demand, the
// second folder that receives a copy of each backup, and restoring from a chosen backup. The
// folder and the restore are for an administrator; a restore locks the application at once.

import { useCallback, useEffect, useState } from "react";
import { api } from "../../../api/commands";
import type { BackupEntry, BackupStatus } from "../../../api/types";
import { showNotice } from "../../../store/actions";
import { useStore } from "../../../store/core";
import { pageFailure, showPageFailure } from "../stock/pageFailure";
import { restoreFrom } from "./backupActions";
import {
  BACKUP_FAILED_TEXT,
  backupTime,
  copyHint,
  entryDetail,
  entryKey,
  FOLDER_FAILED_TEXT,
  folderSavedText,
  LIST_FAILED_TEXT,
  NO_BACKUP_TEXT,
  restoreWarning,
  shortBackupTime,
  STATUS_FAILED_TEXT,
} from "./backupLogic";
import "../stock/stock.css";
import { PageLine } from "../stock/PageLine";

export interface BackupPageProps {
  staffId: number | null;
}

export function BackupPage({ staffId }: BackupPageProps) {
  const isAdmin = useStore((s) => s.staff?.role === "ADMIN");
  const [status, setStatus] = useState<BackupStatus | null>(null);
  const [folder, setFolder] = useState("");
  const [line, setLine] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    api.backupStatus(staffId).then(
      (answer) => {
        if (!current) return;
        setStatus(answer);
        setFolder(answer.copy_dir ?? "");
      },
      (failure: unknown) => {
        const text = pageFailure(failure, STATUS_FAILED_TEXT);
        if (current && text !== null) setLine(text);
      },
    );
    return () => {
      current = false;
    };
  }, [staffId]);

  async function backUp() {
    try {
      setStatus(await api.backup(staffId));
      setLine(null);
    } catch (failure) {
      showPageFailure(setLine, failure, BACKUP_FAILED_TEXT);
    }
  }

  async function saveFolder() {
    try {
      const answer = await api.setBackupFolder(folder, staffId);
      setStatus(answer);
      setFolder(answer.copy_dir ?? "");
      setLine(null);
      showNotice(folderSavedText(answer.copy_dir));
    } catch (failure) {
      showPageFailure(setLine, failure, FOLDER_FAILED_TEXT);
    }
  }

  return (
    <div className="br-page">
      <section className="section card br-form">
        <h2 className="section-title">Veritabanı yedeği</h2>
        <PageLine line={line} />
        <p className="section-hint">
          Uygulama açıkken günde bir yedek alınır, son 14'ü saklanır. Bilgisayar bozulursa diye
          aşağıdan ikinci bir klasör seç.
        </p>
        {status !== null ? (
          <p className="backup-last">
            {status.last_at == null ? NO_BACKUP_TEXT : shortBackupTime(status.last_at)}
          </p>
        ) : null}
        {status?.last_path ? <p className="muted row-sub">{status.last_path}</p> : null}
        <button type="button" className="btn primary" onClick={() => void backUp()}>
          Yedek Al
        </button>
        <h3 className="form-title">İkinci kopya</h3>
        <p className="section-hint">{copyHint(status?.copy_dir)}</p>
        {isAdmin ? (
          <div className="inline-fields">
            <input
              className="field"
              aria-label="İkinci yedek klasörü"
              placeholder="/Volumes/USB/yedek"
              value={folder}
              onChange={(event) => setFolder(event.target.value)}
            />
            <button type="button" className="btn" onClick={() => void saveFolder()}>
              Kaydet
            </button>
          </div>
        ) : status?.copy_dir ? (
          <p className="muted row-sub">{status.copy_dir}</p>
        ) : null}
        {status?.copy_error ? <p className="warn-text">{status.copy_error}</p> : null}
      </section>
      {isAdmin && status !== null ? <RestoreCard staffId={staffId} status={status} /> : null}
    </div>
  );
}

function RestoreCard({ staffId, status }: { staffId: number | null; status: BackupStatus }) {
  const [entries, setEntries] = useState<BackupEntry[] | null>(null);
  const [chosen, setChosen] = useState<BackupEntry | null>(null);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<string | null>(null);

  const load = useCallback(async () => {
    try {
      setEntries(await api.backups(staffId));
    } catch (failure) {
      showPageFailure(setLine, failure, LIST_FAILED_TEXT);
    }
  }, [staffId]);

  // A new backup, a new folder or a new copy failure may change what the folders hold.
  useEffect(() => {
    void load();
  }, [load, status.last_path, status.copy_dir, status.copy_error]);

  async function restore() {
    if (chosen === null || busy) return;
    setBusy(true);
    const answer = await restoreFrom(chosen, staffId);
    if (answer.restored) return;
    if (answer.text !== null) setLine(answer.text);
    setBusy(false);
  }

  return (
    <section className="section card br-form">
      <h2 className="section-title">Yedekten geri yükle</h2>
      <PageLine line={line} />
      <p className="section-hint">
        Bütün veriler seçtiğin yedeğin anına döner. Önce şimdiki halin yedeği alınır.
      </p>
      {entries !== null && entries.length === 0 && line === null ? (
        <p className="muted">Henüz yedek yok.</p>
      ) : null}
      <div className="backup-list">
        {(entries ?? []).map((entry) => (
          <button
            key={entryKey(entry)}
            type="button"
            className={
              chosen !== null && entryKey(chosen) === entryKey(entry)
                ? "btn backup-entry on"
                : "btn backup-entry"
            }
            aria-pressed={chosen !== null && entryKey(chosen) === entryKey(entry)}
            disabled={busy}
            onClick={() => {
              setChosen(entry);
              setLine(null);
            }}
          >
            <span>{backupTime(entry.created_at)}</span>
            <span className="muted row-sub">{entryDetail(entry)}</span>
          </button>
        ))}
      </div>
      {chosen !== null ? (
        <div className="restore-warning">
          <p>{restoreWarning(chosen)}</p>
          <div className="form-buttons">
            <button type="button" className="btn" disabled={busy} onClick={() => setChosen(null)}>
              Vazgeç
            </button>
            <button
              type="button"
              className="btn danger"
              disabled={busy}
              onClick={() => void restore()}
            >
              {busy ? "Yükleniyor…" : "Geri Yükle"}
            </button>
          </div>
        </div>
      ) : null}
    </section>
  );
}
