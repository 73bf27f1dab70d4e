// The printed supplier order: drawn at the end of the page body, hidden on screen, and the only
// thing on paper. Every text of the order goes in as an element's text, never as markup.

import { useEffect } from "react";
import { createPortal } from "react-dom";
import { formatDateTime } from "../../../format";
import type { SupplierOrder } from "./purchasingLogic";

export const PRINT_DELAY_MS = 50;

export function printHeading(businessName: string): string {
  return businessName.trim() === "" ? "Sipariş" : businessName;
}

export interface SupplierOrderPrintProps {
  order: SupplierOrder;
  businessName: string;
  onDone: () => void;
}

export function SupplierOrderPrint({ order, businessName, onDone }: SupplierOrderPrintProps) {
  useEffect(() => {
    const timer = setTimeout(() => {
      try {
        window.print();
      } finally {
        onDone();
      }
    }, PRINT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [onDone]);

  return createPortal(
    <SupplierOrderSheet order={order} businessName={businessName} />,
    document.body,
  );
}

// The document itself, as elements whose texts come from the order.
export function SupplierOrderSheet({
  order,
  businessName,
}: {
  order: SupplierOrder;
  businessName: string;
}) {
  return (
    <div className="print-document order-print">
      <h1>{printHeading(businessName)}</h1>
      <p>{`Sipariş #${order.id} · ${formatDateTime(order.created_at)}`}</p>
      <p>{`Tedarikçi: ${order.supplier_name} ${order.supplier_phone}`}</p>
      <table>
        <thead>
          <tr>
            <th>Ürün</th>
            <th>Miktar</th>
          </tr>
        </thead>
        <tbody>
          {order.lines.map((line, index) => (
            <tr key={index}>
              <td>{line.name}</td>
              <td>{`${line.qty} ${line.unit}`}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {order.note ? <p>{`Not: ${order.note}`}</p> : null}
    </div>
  );
}
