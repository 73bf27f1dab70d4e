// The expenses page ("Giderler"): running costs paid from the till or the bank, and their
// cancellation, over a date range.

import { useState } from "react";
import { formatDateTime, formatMoney } from "../../../format";
import { runModule, useModuleList } from "../../../store/modules";
import {
  Chips,
  ConfirmButton,
  DatePresets,
  Field,
  FieldGroup,
  Section,
  TextInput,
  useDateRange,
} from "../../../ui";
import { typedAmount } from "../amountActions";
import {
  EXPENSE_CATEGORIES,
  type Expense,
  expenseDetail,
  expensesTotal,
  flag,
  PAY_SOURCES,
  type PaySource,
} from "./purchasingLogic";
import "../stock/stock.css";

export function ExpensesPage() {
  const [range, setRange] = useDateRange(29);
  const expenses = useModuleList<Expense[]>("expenses", range);
  const [category, setCategory] = useState<string>(EXPENSE_CATEGORIES[0]);
  const [amount, setAmount] = useState("");
  const [note, setNote] = useState("");
  const [method, setMethod] = useState<PaySource>("BANK");
  const [busy, setBusy] = useState(false);

  async function save() {
    if (busy) return;
    const kurus = typedAmount(amount);
    if (kurus === null) return;
    setBusy(true);
    const answer = await runModule("save_expense", {
      category,
      amount_kurus: kurus,
      method,
      note,
    });
    setBusy(false);
    if (answer === undefined) return;
    setAmount("");
    setNote("");
    await expenses.reload();
  }

  async function cancel(id: number) {
    if ((await runModule("cancel_expense", { id })) !== undefined) await expenses.reload();
  }

  return (
    <div className="br-page">
      <Section
        title="Gider yaz"
        hint="Kasadan ödenen gider açık kasadan düşer. Mal alımını Alışlar'dan gir."
      >
        <form
          className="card br-form"
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <div className="inline-fields">
            <Field label="Tür">
              <select
                className="field"
                value={category}
                onChange={(event) => setCategory(event.target.value)}
              >
                {EXPENSE_CATEGORIES.map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
              </select>
            </Field>
            <TextInput label="Tutar (TL)" inputMode="decimal" value={amount} onChange={setAmount} />
          </div>
          <TextInput label="Not" maxLength={200} value={note} onChange={setNote} />
          <FieldGroup label="Nereden">
            <Chips options={PAY_SOURCES} value={method} onChange={setMethod} />
          </FieldGroup>
          <button type="submit" className="btn primary" disabled={busy}>
            Kaydet
          </button>
        </form>
      </Section>
      <Section title="Giderler" hint={`Toplam ${formatMoney(expensesTotal(expenses.data ?? []))}`}>
        <DatePresets range={range} onChange={setRange} />
        {expenses.data !== undefined && expenses.data.length === 0 ? (
          <p className="empty-state">Bu aralıkta gider yok.</p>
        ) : null}
        <div className="card list-card">
          {(expenses.data ?? []).map((expense) => (
            <div
              key={expense.id}
              className={flag(expense.is_cancelled) ? "list-row faint struck" : "list-row"}
            >
              <div className="row-main">
                <span>{expense.category}</span>
                <span className="muted row-sub">{expenseDetail(expense, formatDateTime)}</span>
              </div>
              <span className="money">{formatMoney(expense.amount_kurus)}</span>
              {flag(expense.is_cancelled) ? null : (
                <ConfirmButton
                  label="İptal"
                  confirmLabel="Emin misin?"
                  onConfirm={() => void cancel(expense.id)}
                />
              )}
            </div>
          ))}
        </div>
      </Section>
    </div>
  );
}
