// Rules of the documents tab: the kind labels, the waiting count and what a row and the form show.

export type DocumentKind = "RECEIPT" | "E_ARCHIVE" | "E_INVOICE";

export const DOCUMENT_KINDS: readonly (readonly [DocumentKind, string])[] = [
  ["RECEIPT", "ÖKC fişi"],
  ["E_ARCHIVE", "e-Arşiv"],
  ["E_INVOICE", "e-Fatura"],
];

export const DOCUMENTS_INFO =
  "Zelvorin mali belge kesmez. Fişi yazarkasadan, faturayı e-belge firmandan kes; burada alıcı bilgisini hazırla ve kesilen belgenin numarasını işle.";
export const DETAILS_SAVED_TEXT = "Belge bilgisi kaydedildi";

export interface DocumentRow {
  order_id: number;
  closed_at: number;
  net_kurus: number;
  label: string;
  kind: string;
  title: string;
  tax_no: string;
  tax_office: string;
  address: string;
  email: string;
  status: string;
  doc_no: string;
}

export function documentKindLabel(kind: string): string {
  return DOCUMENT_KINDS.find(([value]) => value === kind)?.[1] ?? kind;
}

export function waitingCount(rows: readonly DocumentRow[]): number {
  return rows.filter((row) => row.status === "WAITING").length;
}

export function documentsHint(waiting: number): string {
  return `${waiting} belge numarası bekliyor. Yevmiye hesap kodlarını ilk aktarımda muhasebecinle doğrula.`;
}

// The row's second line: the closing time, the kind's label and the title, empty parts left out.
export function documentSubline(row: DocumentRow, when: string): string {
  return [when, documentKindLabel(row.kind), row.title].filter((part) => part !== "").join(" · ");
}

export interface DocumentForm {
  kind: DocumentKind;
  title: string;
  tax_no: string;
  tax_office: string;
  address: string;
  email: string;
  docNo: string;
}

function knownKind(kind: string): DocumentKind {
  return DOCUMENT_KINDS.some(([value]) => value === kind) ? (kind as DocumentKind) : "RECEIPT";
}

export function documentForm(row: DocumentRow): DocumentForm {
  return {
    kind: knownKind(row.kind),
    title: row.title ?? "",
    tax_no: row.tax_no ?? "",
    tax_office: row.tax_office ?? "",
    address: row.address ?? "",
    email: row.email ?? "",
    docNo: "",
  };
}

// The payload of save_document: the kind and the five buyer fields, hidden ones included.
export function savePayload(orderId: number, form: DocumentForm) {
  return {
    order_id: orderId,
    kind: form.kind,
    title: form.title,
    tax_no: form.tax_no,
    tax_office: form.tax_office,
    address: form.address,
    email: form.email,
  };
}
