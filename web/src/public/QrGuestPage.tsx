// The guest's page of a table's QR code: the menu in the guest's language, calling the waiter,
// asking for the bill, the basket sent as an order request, and the rating. Staff answer the
// requests in the staff application; this page only sends.

import { useState } from "react";
import { formatMoney } from "../format/money";
import { Dialog } from "../ui/Dialog";
import { postGuestJson, segment } from "./guestHttp";
import {
  cartButtonLabel,
  COMMENT_LIMIT,
  NOTE_LIMIT,
  sendLabel,
  sentLines,
  withoutLine,
} from "./guestLogic";
import {
  CenteredText,
  GuestBasketLines,
  GuestHeadRow,
  GuestMenuList,
  GuestToast,
  PickedProductDialog,
  useGuestOrdering,
} from "./guestParts";
import type { GuestTextKey } from "./guestStrings";

const STARS = [1, 2, 3, 4, 5] as const;

export function QrGuestPage({ token }: { token: string }) {
  const base = `/api/qr/${segment(token)}`;
  const guest = useGuestOrdering(base);
  const { menu, language, basket, t } = guest;
  const [basketOpen, setBasketOpen] = useState(false);
  const [ratingOpen, setRatingOpen] = useState(false);
  const [note, setNote] = useState("");
  const [rating, setRating] = useState(0);
  const [comment, setComment] = useState("");

  if (guest.failure !== null) return <CenteredText text={guest.failure} />;
  if (menu === null) return <CenteredText text={t("loading")} />;

  const send = (address: string, body: unknown, done: GuestTextKey, afterwards: () => void) =>
    guest.request(async () => {
      await postGuestJson(address, body);
      guest.setToast(t(done));
      afterwards();
    });

  const sendOrder = () =>
    send(base, { kind: "ORDER", note, items: sentLines(basket.lines) }, "sent", () => {
      basket.setLines([]);
      setNote("");
      setBasketOpen(false);
    });

  return (
    <div className="guest-page">
      <header className="guest-head">
        <GuestHeadRow
          menu={menu}
          sub={menu.table_name}
          language={language}
          onLanguage={guest.setLanguage}
        />
        <div className="guest-actions">
          <button
            type="button"
            className="btn"
            disabled={guest.busy}
            onClick={() => void send(base, { kind: "WAITER" }, "waiterDone", () => undefined)}
          >
            {t("waiter")}
          </button>
          <button
            type="button"
            className="btn"
            disabled={guest.busy}
            onClick={() => void send(base, { kind: "BILL" }, "billDone", () => undefined)}
          >
            {t("bill")}
          </button>
        </div>
      </header>

      <GuestMenuList
        menu={menu}
        language={language}
        ordering={menu.ordering === true}
        large={false}
        onPick={(product, groups) => guest.setPicked({ product, groups })}
      />

      <p className="guest-vat">{t("vat")}</p>
      {menu.feedback === true ? (
        <button type="button" className="btn guest-wide" onClick={() => setRatingOpen(true)}>
          {t("rate")}
        </button>
      ) : null}

      {basket.count > 0 ? (
        <div className="guest-bar">
          <button
            type="button"
            className="btn primary guest-wide guest-bar-button"
            onClick={() => setBasketOpen(true)}
          >
            <span>{cartButtonLabel(basket.lines, language)}</span>
            <span className="num">{formatMoney(basket.total)}</span>
          </button>
        </div>
      ) : null}

      <PickedProductDialog
        picked={guest.picked}
        language={language}
        setLines={basket.setLines}
        onClose={() => guest.setPicked(null)}
      />

      {basketOpen ? (
        <Dialog title={t("cart")} subtitle={menu.table_name} onClose={() => setBasketOpen(false)}>
          <div className="guest-dialog">
            <GuestBasketLines
              lines={basket.lines}
              language={language}
              onRemove={(index) => {
                const left = withoutLine(basket.lines, index);
                basket.setLines(left);
                if (left.length === 0) setBasketOpen(false);
              }}
            />
            <input
              className="field"
              type="text"
              maxLength={NOTE_LIMIT}
              placeholder={t("note")}
              aria-label={t("note")}
              value={note}
              onChange={(event) => setNote(event.target.value)}
            />
            <button
              type="button"
              className="btn primary guest-wide"
              disabled={guest.busy}
              onClick={() => void sendOrder()}
            >
              {sendLabel(basket.lines, language)}
            </button>
          </div>
        </Dialog>
      ) : null}

      {ratingOpen ? (
        <Dialog title={t("rate")} onClose={() => setRatingOpen(false)}>
          <div className="guest-dialog">
            <div className="guest-stars" role="radiogroup" aria-label={t("rate")}>
              {STARS.map((star) => (
                <button
                  key={star}
                  type="button"
                  role="radio"
                  aria-checked={rating === star}
                  aria-label={String(star)}
                  className={star <= rating ? "guest-star on" : "guest-star"}
                  onClick={() => setRating(star)}
                >
                  ★
                </button>
              ))}
            </div>
            <textarea
              className="field"
              maxLength={COMMENT_LIMIT}
              placeholder={t("comment")}
              aria-label={t("comment")}
              value={comment}
              onChange={(event) => setComment(event.target.value)}
            />
            <button
              type="button"
              className="btn primary guest-wide"
              disabled={guest.busy || rating === 0}
              onClick={() =>
                void send(`${base}/feedback`, { rating, comment }, "thanks", () =>
                  setRatingOpen(false),
                )
              }
            >
              {t("rateSend")}
            </button>
          </div>
        </Dialog>
      ) : null}

      <GuestToast text={guest.toast} onClose={() => guest.setToast(null)} />
    </div>
  );
}
