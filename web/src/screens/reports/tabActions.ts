// The writes of the staff and documents tabs: correcting a shift and recording a document. Each
// goes through the module runner, so a refusal reaches the error toast with the core's text.

import { showError, showNotice } from "../../store/actions";
import { runModule } from "../../store/modules";
import { DETAILS_SAVED_TEXT, savePayload, type DocumentForm } from "./documentsLogic";
import { shiftFix, SHIFT_TIMES_MISSING_TEXT } from "./staffLogic";

// Sends the correction of a shift; true when the core took it. Fields that name no time send
// nothing and say so.
export async function fixShift(id: number, startText: string, endText: string): Promise<boolean> {
  const fix = shiftFix(id, startText, endText);
  if (fix === null) {
    showError(SHIFT_TIMES_MISSING_TEXT);
    return false;
  }
  return (await runModule("fix_shift", fix)) !== undefined;
}

// What saving a document came to: its number issued, only its buyer details stored, or refused
// (the buyer details may be stored already when only the number was refused).
export type DocumentSaved = "issued" | "details" | "refused";

export async function saveDocument(orderId: number, form: DocumentForm): Promise<DocumentSaved> {
  if ((await runModule("save_document", savePayload(orderId, form))) === undefined)
    return "refused";
  if (form.docNo.trim() === "") {
    showNotice(DETAILS_SAVED_TEXT);
    return "details";
  }
  const issued = await runModule("issue_document", { order_id: orderId, doc_no: form.docNo });
  return issued === undefined ? "refused" : "issued";
}
