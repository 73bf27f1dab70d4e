// The self-order kiosk: the menu in large cards, the basket, and after sending the call number
// with the amount to pay at the counter. After a pause without a touch the page goes back to an
// empty menu for the next guest.

import { useEffect, useRef, useState } from "react";
import { formatMoney } from "../format/money";
import { failureText, postGuestJson, segment } from "./guestHttp";
import { MENU_TITLE, sendLabel, sentLines, withLine, withoutLine } from "./guestLogic";
import type { GuestGroup, GuestProduct } from "./guestLogic";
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
import { IdleReset, readKioskResult, type KioskResult } from "./kioskLogic";

export function KioskPage({ kioskKey }: { kioskKey: string }) {
  const base = `/api/kiosk/${segment(kioskKey)}`;
  const { language, setLanguage, menu, failure } = useGuestMenu(base);
  const basket = useGuestBasket();
  const [picked, setPicked] = useState<{ product: GuestProduct; groups: GuestGroup[] } | null>(
    null,
  );
  const [result, setResult] = useState<KioskResult | null>(null);
  const [busy, setBusy] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const t = (key: GuestTextKey) => guestText(key, language);

  // The pause timer: restarted when the screen switches between menu and call number, and by
  // every pointer press anywhere on the page.
  const resultShown = result !== null;
  const shownRef = useRef(resultShown);
  shownRef.current = resultShown;
  const idle = useRef<IdleReset | null>(null);
  const { setLines } = basket;
  useEffect(() => {
    const reset = new IdleReset(() => {
      setLines([]);
      setPicked(null);
      setResult(null);
    });
    idle.current = reset;
    const onPress = () => reset.restart(shownRef.current);
    window.addEventListener("pointerdown", onPress, { capture: true, passive: true });
    return () => {
      window.removeEventListener("pointerdown", onPress, { capture: true });
      reset.stop();
      idle.current = null;
    };
  }, [setLines]);
  useEffect(() => {
    idle.current?.restart(resultShown);
  }, [resultShown]);

  if (failure !== null) return <CenteredText text={failure} />;
  if (menu === null) return <CenteredText text={t("loading")} />;

  const sendOrder = async () => {
    setBusy(true);
    try {
      const answer = await postGuestJson(base, { items: sentLines(basket.lines) });
      setResult(readKioskResult(answer));
      basket.setLines([]);
    } catch (error) {
      setToast(failureText(error, t("failed")));
    } finally {
      setBusy(false);
    }
  };

  if (result !== null) {
    return (
      <div className="kiosk-result">
        <p className="kiosk-result-label">{t("kioskNumber")}</p>
        <p className="kiosk-number num">{result.callNo}</p>
        <p className="kiosk-result-pay">
          {t("kioskPay")} · <span className="num">{formatMoney(result.totalKurus)}</span>
        </p>
        <p className="kiosk-result-watch">{t("kioskWatch")}</p>
        <button type="button" className="btn primary kiosk-big" onClick={() => setResult(null)}>
          {t("newOrder")}
        </button>
        <GuestToast text={toast} onClose={() => setToast(null)} />
      </div>
    );
  }

  return (
    <div className="kiosk-page">
      <div className="kiosk-main">
        <header className="guest-head">
          <div className="guest-head-row">
            <div className="guest-titles">
              <h1 className="guest-title">{menu.business_name || MENU_TITLE}</h1>
              <p className="guest-sub">{t("kioskTitle")}</p>
            </div>
            <LanguageChips language={language} languages={menu.languages} onPick={setLanguage} />
          </div>
        </header>
        <GuestMenuList
          menu={menu}
          language={language}
          ordering
          large
          onPick={(product, groups) => setPicked({ product, groups })}
        />
      </div>

      <aside className="kiosk-side" aria-label={t("cart")}>
        <h2 className="kiosk-side-title">
          {t("cart")} · <span className="num">{basket.count}</span>
        </h2>
        <GuestBasketLines
          lines={basket.lines}
          language={language}
          onRemove={(index) => basket.setLines((lines) => withoutLine(lines, index))}
        />
        <button
          type="button"
          className="btn primary kiosk-big"
          disabled={busy || basket.count === 0}
          onClick={() => void sendOrder()}
        >
          {sendLabel(basket.lines, language)}
        </button>
        <p className="kiosk-side-pay">{t("kioskPay")}</p>
      </aside>

      {basket.count > 0 ? (
        <div className="guest-bar kiosk-bar">
          <button
            type="button"
            className="btn primary kiosk-big"
            disabled={busy}
            onClick={() => void sendOrder()}
          >
            {`${t("send")} · ${basket.count} · ${formatMoney(basket.total)}`}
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
      <GuestToast text={toast} onClose={() => setToast(null)} />
    </div>
  );
}
