// Reading the amount typed on an administration page before it is sent: a text that does not
// read as a positive amount shows the format text in the error toast.

import { showError } from "../../store/actions";
import { AMOUNT_FORMAT_TEXT, positiveAmount } from "./amountLogic";

// The typed amount in kuruş, or null after showing the format text.
export function typedAmount(text: string): number | null {
  const kurus = positiveAmount(text);
  if (kurus === null) showError(AMOUNT_FORMAT_TEXT);
  return kurus;
}
