// The ticket pane of the order screen: the header with the way back, the order's lines in their
// groups, the totals and the actions that send, print and bill the order.

import { useCallback, useState } from "react";
import type { OrderDetails } from "../../api/types";
import { courseNames, formatMinutes, formatMoney, minutesSince } from "../../format";
import { useStore } from "../../store/core";
import { leaveOrder, printReceipt, startPayment } from "../../store/actions";
import { Icon, IconButton } from "../../ui/Icon";
import { toggleTransfer } from "../floor/floorActions";
import { TAKEAWAY_NAME } from "../floor/FloorScreen";
import {
  groupLines,
  hasPending,
  isEmptyOrder,
  NO_LINES_TEXT,
  pendingCourses,
  totalRows,
} from "./lines";
import { cancelOrder, sendCourse, sendKitchen } from "./orderActions";
import { OrderLine } from "./OrderLine";
import { CustomerDialog } from "./CustomerDialog";
import { DiscountDialog } from "./DiscountDialog";
import { customerButton } from "./discountLogic";

type OrderDialog = "discount" | "customer" | null;

function TicketHeader({
  details,
  onShowMenu,
  onCustomer,
}: {
  details: OrderDetails;
  onShowMenu: () => void;
  onCustomer: () => void;
}) {
  const tableId = useStore((s) => s.tableId);
  const zones = useStore((s) => s.zones);
  const order = details.order;
  // The age changes once a minute; reading it rather than the clock keeps the header from
  // rendering on every tick.
  const age = useStore((s) => minutesSince(order.created_at, s.now));
  const takeaway = order.order_type === "TAKEAWAY";
  const zone = zones.find((z) => z.tables.some((t) => t.id === tableId));
  const table = zone?.tables.find((t) => t.id === tableId);
  const title = takeaway ? (order.customer_label ?? TAKEAWAY_NAME) : (table?.name ?? "Masa");
  const place = takeaway ? TAKEAWAY_NAME : (zone?.name ?? "");
  const customer = customerButton(order.customer_id !== null ? order.customer_name : null);

  return (
    <header className="ticket-head">
      <IconButton icon="back" label="Salona dön" onClick={() => void leaveOrder()} />
      <div className="ticket-titles">
        <h1 className="ticket-title">{title}</h1>
        <p className="ticket-subtitle muted num">
          {place} · {formatMinutes(age)}
        </p>
      </div>
      <button
        type="button"
        className="btn"
        aria-label={customer.label}
        title={order.customer_id !== null ? (order.customer_name ?? undefined) : customer.label}
        aria-pressed={order.customer_id !== null}
        onClick={onCustomer}
      >
        <Icon name="person" />
        {customer.shown !== null ? <span className="ticket-customer">{customer.shown}</span> : null}
      </button>
      {!takeaway ? (
        <button type="button" className="btn" onClick={toggleTransfer}>
          <Icon name="move" />
          <span>Taşı</span>
        </button>
      ) : null}
      <button type="button" className="btn order-narrow-only" onClick={onShowMenu}>
        <Icon name="plus" />
        <span>Ürün</span>
      </button>
    </header>
  );
}

function Totals({ details }: { details: OrderDetails }) {
  return (
    <dl className="ticket-totals">
      {totalRows(details.order).map((row) => (
        <div
          key={row.key}
          className={row.key === "remaining" ? "ticket-total is-remaining" : "ticket-total"}
        >
          <dt>{row.label}</dt>
          <dd className="money">
            {row.reduction ? "−" : ""}
            {formatMoney(row.amount)}
          </dd>
        </div>
      ))}
    </dl>
  );
}

function TicketFooter({ details, onDiscount }: { details: OrderDetails; onDiscount: () => void }) {
  const order = details.order;
  if (isEmptyOrder(order, details.items)) {
    return (
      <footer className="ticket-foot">
        <button
          type="button"
          className="btn danger ticket-wide-btn"
          onClick={() => void cancelOrder()}
        >
          {order.order_type === "TAKEAWAY" ? "Boş Gel-Al'ı kapat" : "Masayı boşalt"}
        </button>
      </footer>
    );
  }
  const pending = hasPending(details.items);
  const courses = pendingCourses(details.items);
  return (
    <footer className="ticket-foot">
      <Totals details={details} />
      <div className="ticket-buttons">
        <button
          type="button"
          className="btn"
          disabled={order.status !== "OPEN"}
          onClick={onDiscount}
        >
          <Icon name="percent" />
          <span>İndirim</span>
        </button>
        <button type="button" className="btn" onClick={() => void printReceipt()}>
          <Icon name="print" />
          <span>Yazdır</span>
        </button>
      </div>
      {courses.length >= 2 ? (
        <div className="ticket-buttons">
          {courses.map((course) => (
            <button
              key={course}
              type="button"
              className="btn"
              onClick={() => void sendCourse(course)}
            >
              {courseNames[course] ?? String(course)} gönder
            </button>
          ))}
        </div>
      ) : null}
      {pending ? (
        <button
          type="button"
          className="btn primary ticket-wide-btn"
          onClick={() => void sendKitchen()}
        >
          {courses.length >= 2 ? "Hepsini gönder" : "Mutfağa gönder"}
        </button>
      ) : null}
      <button
        type="button"
        className={pending ? "btn ticket-wide-btn" : "btn primary ticket-wide-btn"}
        disabled={order.remaining_kurus <= 0}
        onClick={() => void startPayment()}
      >
        Hesap al
      </button>
    </footer>
  );
}

export function TicketPane({
  details,
  onShowMenu,
}: {
  details: OrderDetails;
  onShowMenu: () => void;
}) {
  const [openLineId, setOpenLineId] = useState<number | null>(null);
  const [dialog, setDialog] = useState<OrderDialog>(null);
  const closeDialog = useCallback(() => setDialog(null), []);
  const toggleLine = useCallback(
    (itemId: number) => setOpenLineId((current) => (current === itemId ? null : itemId)),
    [],
  );
  const groups = groupLines(details.items);
  return (
    <section className="ticket-pane" aria-label="Adisyon">
      <TicketHeader
        details={details}
        onShowMenu={onShowMenu}
        onCustomer={() => setDialog("customer")}
      />
      <div className="ticket-lines">
        {groups.length === 0 ? <p className="ticket-empty muted">{NO_LINES_TEXT}</p> : null}
        {groups.map((group) => (
          <section key={group.key} className="line-group">
            <h2 className="line-group-title">{group.title}</h2>
            <ul className="line-list">
              {group.items.map((item) => (
                <OrderLine
                  key={item.id}
                  item={item}
                  open={openLineId === item.id}
                  onToggle={toggleLine}
                />
              ))}
            </ul>
          </section>
        ))}
      </div>
      <TicketFooter details={details} onDiscount={() => setDialog("discount")} />
      {dialog === "discount" ? <DiscountDialog onClose={closeDialog} /> : null}
      {dialog === "customer" ? <CustomerDialog onClose={closeDialog} /> : null}
    </section>
  );
}
