// One customer as a full-width button: the name, the phone with its leading 0, the points and
// the balance in its colour.

import { formatMoney } from "../../format";
import { type CustomerRowData, debtLabel, shownPhone } from "./customerLogic";
import "./customers.css";

export interface CustomerRowProps {
  customer: CustomerRowData;
  onTap: (customer: CustomerRowData) => void;
}

export function CustomerRow({ customer, onTap }: CustomerRowProps) {
  const debt = debtLabel(customer.debt_kurus);
  const phone = shownPhone(customer.phone);
  return (
    <button type="button" className="list-row customer-row" onClick={() => onTap(customer)}>
      <span className="customer-name">{customer.name}</span>
      <span className="customer-facts">
        {phone ? <span className="muted">{phone}</span> : null}
        {customer.points_kurus > 0 ? (
          <span className="muted">{`Puan ${formatMoney(customer.points_kurus)}`}</span>
        ) : null}
        {debt ? <span className={`${debt.tone}-text`}>{debt.text}</span> : null}
      </span>
    </button>
  );
}
