// The loads of the administration frame: the catalogue and the staff list, each answering the
// list or undefined after a failure, whose text then shows in the error toast.

import { api } from "../../api/commands";
import type { Category, Staff } from "../../api/types";
import { failureText, LOGIN_REQUIRED_TEXT, lockAfterLoginText, setState } from "../../store/core";

export const CATALOG_FAILED_TEXT = "katalog alınamadı";
export const STAFF_FAILED_TEXT = "personel alınamadı";

async function loaded<T>(call: Promise<T>, fallback: string): Promise<T | undefined> {
  try {
    return await call;
  } catch (failure) {
    const text = failureText(failure, fallback);
    if (text === LOGIN_REQUIRED_TEXT) lockAfterLoginText();
    else setState({ error: text });
    return undefined;
  }
}

export function loadCatalog(staffId: number | null): Promise<Category[] | undefined> {
  return loaded(api.catalog(staffId), CATALOG_FAILED_TEXT);
}

export function loadStaffList(staffId: number | null): Promise<Staff[] | undefined> {
  return loaded(api.staffList(staffId), STAFF_FAILED_TEXT);
}
