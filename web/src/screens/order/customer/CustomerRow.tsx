// One customer as a full-width button: the name, the phone with its 0, the points and the debt
// or credit on the account.

import { formatMoney } from "../../../format";

export interface CustomerRowData {
  id: number;
  name: string;
  phone: string | null;
  points_kurus: number;
  debt_kurus: number;
}

export function CustomerRow({
  customer,
  onTap,
}: {
  customer: CustomerRowData;
  onTap: (customer: CustomerRowData) => void;
}) {
  return (
    <button type="button" className="list-row customer-row" onClick={() => onTap(customer)}>
      <span className="customer-row-name">{customer.name}</span>
      <span className="customer-row-meta">
        {customer.phone ? <span className="muted num">0{customer.phone}</span> : null}
        {customer.points_kurus > 0 ? (
          <span className="num">Puan {formatMoney(customer.points_kurus)}</span>
        ) : null}
        {customer.debt_kurus > 0 ? (
          <span className="customer-debt num">Borç {formatMoney(customer.debt_kurus)}</span>
        ) : customer.debt_kurus < 0 ? (
          <span className="customer-credit num">Alacak {formatMoney(-customer.debt_kurus)}</span>
        ) : null}
      </span>
    </button>
  );
}
