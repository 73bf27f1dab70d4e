// The customer list ("Müşteriler"): a search over the customers, archived ones on request, "Yeni"
// opening the form and a tap opening the customer's card.

import { useState } from "react";
import { useModuleList } from "../../../store/modules";
import { Dialog, Icon, Section, Switch } from "../../../ui";
import { CustomerCard } from "./CustomerCard";
import { CustomerForm } from "../../customers/CustomerForm";
import type { CustomerRowData } from "../../customers/customerLogic";
import { CustomerRow } from "../../customers/CustomerRow";
import "../stock/stock.css";
import "./customers.css";

export function CustomersPage() {
  const [search, setSearch] = useState("");
  const [archived, setArchived] = useState(false);
  const customers = useModuleList<CustomerRowData[]>("customers", { search, all: archived });
  const [creating, setCreating] = useState(false);
  const [openId, setOpenId] = useState<number | null>(null);

  return (
    <div className="br-page">
      <Section
        title="Müşteriler"
        action={
          <button type="button" className="btn primary" onClick={() => setCreating(true)}>
            <Icon name="plus" /> Yeni
          </button>
        }
      >
        <div className="inline-fields">
          <input
            className="field"
            type="search"
            aria-label="Müşteri ara"
            placeholder="Müşteri ara"
            maxLength={60}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <Switch label="Arşivdekiler" checked={archived} onChange={setArchived} />
        </div>
        <div className="card list-card">
          {(customers.data ?? []).map((customer) => (
            <CustomerRow key={customer.id} customer={customer} onTap={(row) => setOpenId(row.id)} />
          ))}
        </div>
      </Section>
      {creating ? (
        <Dialog title="Yeni müşteri" onClose={() => setCreating(false)}>
          <CustomerForm
            customer={null}
            onSaved={() => {
              setCreating(false);
              void customers.reload();
            }}
          />
        </Dialog>
      ) : null}
      {openId !== null ? (
        <CustomerCard
          customerId={openId}
          onClose={() => {
            setOpenId(null);
            void customers.reload();
          }}
        />
      ) : null}
    </div>
  );
}
