// The guest's page of a table's QR code: the menu in the guest's language, calling the waiter,
// asking for the bill, the basket sent as an order request, and the rating. Staff answer the
// requests in the staff application; this page only sends.

import { useState } from "react";
import { formatMoney } from "../format/money";
import { Dialog } from "../ui/Dialog";
import { failureText, postGuestJson, segment } from "./guestHttp";
import {
  cartButtonLabel,
  COMMENT_LIMIT,
  MENU_TITLE,
  NOTE_LIMIT,
  sendLabel,
  sentLines,
  withLine,
  withoutLine,
  type GuestGroup,
  type GuestProduct,
} from "./guestLogic";
import {
  CenteredText,
  GuestBasketLines,
  GuestMenuList,
  GuestProductDialog,
  GuestToast,
  LanguageChips,
  useGuestBasket,
  useGuestMenu,
} from "./guestParts";
import { guestText, type GuestTextKey } from "./guestStrings";

const STARS = [1, 2, 3, 4, 5] as const;

export function QrGuestPage({ token }: { token: string }) {
  const base = `/api/qr/${segment(token)}`;
  const { language, setLanguage, menu, failure } = useGuestMenu(base);
  const basket = useGuestBasket();
  const [picked, setPicked] = useState<{ product: GuestProduct; groups: GuestGroup[] } | null>(
    null,
  );
  const [basketOpen, setBasketOpen] = useState(false);
  const [ratingOpen, setRatingOpen] = useState(false);
  const [note, setNote] = useState("");
  const [rating, setRating] = useState(0);
  const [comment, setComment] = useState("");
  const [busy, setBusy] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const t = (key: GuestTextKey) => guestText(key, language);

  if (failure !== null) return <CenteredText text={failure} />;
  if (menu === null) return <CenteredText text={t("loading")} />;

  const send = async (
    address: string,
    body: unknown,
    done: GuestTextKey,
    afterwards: () => void,
  ) => {
    setBusy(true);
    try {
      await postGuestJson(address, body);
      setToast(t(done));
      afterwards();
    } catch (error) {
      setToast(failureText(error, t("failed")));
    } finally {
      setBusy(false);
    }
  };

  const sendOrder = () =>
    send(base, { kind: "ORDER", note, items: sentLines(basket.lines) }, "sent", () => {
      basket.setLines([]);
      setNote("");
      setBasketOpen(false);
    });

  return (
    <div className="guest-page">
      <header className="guest-head">
        <div className="guest-head-row">
          <div className="guest-titles">
            <h1 className="guest-title">{menu.business_name || MENU_TITLE}</h1>
            <p className="guest-sub">{menu.table_name}</p>
          </div>
          <LanguageChips language={language} languages={menu.languages} onPick={setLanguage} />
        </div>
        <div className="guest-actions">
          <button
            type="button"
            className="btn"
            disabled={busy}
            onClick={() => void send(base, { kind: "WAITER" }, "waiterDone", () => undefined)}
          >
            {t("waiter")}
          </button>
          <button
            type="button"
            className="btn"
            disabled={busy}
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
        onPick={(product, groups) => setPicked({ product, groups })}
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

      {picked ? (
        <GuestProductDialog
          product={picked.product}
          groups={picked.groups}
          language={language}
          onClose={() => setPicked(null)}
          onAdd={(line) => {
            basket.setLines((lines) => withLine(lines, line));
            setPicked(null);
          }}
        />
      ) : null}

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
              disabled={busy}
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
              disabled={busy || rating === 0}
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

      <GuestToast text={toast} onClose={() => setToast(null)} />
    </div>
  );
}
