// The restore of the backup page: on success the application locks at once and a lasting
// notice names the backup and the copy the core saved of the database it replaced.

import { api } from "../../../api/commands";
import type { BackupEntry } from "../../../api/types";
import { lockStaff, showNotice } from "../../../store/actions";
import { pageFailure } from "../stock/pageFailure";
import { RESTORE_FAILED_TEXT, restoredText } from "./backupLogic";

// Answers whether the backup was restored and, after a failure, the text for the card's red
// line (none for the login text, which locks instead).
export async function restoreFrom(
  entry: BackupEntry,
  staffId: number | null,
): Promise<{ restored: boolean; text: string | null }> {
  let savedPath: string;
  try {
    savedPath = await api.restoreBackup(entry.name, entry.source, staffId);
  } catch (failure) {
    return { restored: false, text: pageFailure(failure, RESTORE_FAILED_TEXT) };
  }
  lockStaff();
  showNotice(restoredText(entry, savedPath), true);
  return { restored: true, text: null };
}
