// The self-order kiosk: the menu in large cards, the basket, and after sending the call number
// with the amount to pay at the counter. After a pause without a touch the page goes back to an
// empty menu for the next guest.

import { useEffect, useRef, useState } from "react";
import { formatMoney } from "../format/money";
import { postGuestJson, segment } from "./guestHttp";
import { sendLabel, sentLines, withoutLine } from "./guestLogic";
import {
  CenteredText,
  GuestBasketLines,
  GuestHeadRow,
  GuestMenuList,
  GuestToast,
  PickedProductDialog,
  useGuestOrdering,
} from "./guestParts";
import { IdleReset, readKioskResult, type KioskResult } from "./kioskLogic";

export function KioskPage({ kioskKey }: { kioskKey: string }) {
  const base = `/api/kiosk/${segment(kioskKey)}`;
  const guest = useGuestOrdering(base);
  const { menu, language, basket, setPicked, t } = guest;
  const [result, setResult] = useState<KioskResult | null>(null);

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

  if (guest.failure !== null) return <CenteredText text={guest.failure} />;
  if (menu === null) return <CenteredText text={t("loading")} />;

  const sendOrder = () =>
    guest.request(async () => {
      const answer = await postGuestJson(base, { items: sentLines(basket.lines) });
      setResult(readKioskResult(answer));
      basket.setLines([]);
    });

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
        <GuestToast text={guest.toast} onClose={() => guest.setToast(null)} />
      </div>
    );
  }

  return (
    <div className="kiosk-page">
      <div className="kiosk-main">
        <header className="guest-head">
          <GuestHeadRow
            menu={menu}
            sub={t("kioskTitle")}
            language={language}
            onLanguage={guest.setLanguage}
          />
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
          disabled={guest.busy || basket.count === 0}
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
            disabled={guest.busy}
            onClick={() => void sendOrder()}
          >
            {`${t("send")} · ${basket.count} · ${formatMoney(basket.total)}`}
          </button>
        </div>
      ) : null}

      <PickedProductDialog
        picked={guest.picked}
        language={language}
        setLines={basket.setLines}
        onClose={() => setPicked(null)}
      />
      <GuestToast text={guest.toast} onClose={() => guest.setToast(null)} />
    </div>
  );
}
