// The building blocks that the QR guest page and the kiosk share: the menu loader with the
// language choice, the ordering state (basket, picked product, requests under way, toast), the
// head row, the language chips, the menu list, the product dialog, the basket lines and the
// toast. Every guest-supplied or menu text is rendered as text, never as markup.

import { useCallback, useEffect, useMemo, useState } from "react";
import { formatMoney } from "../format/money";
import { Chip } from "../ui/controls";
import { Dialog } from "../ui/Dialog";
import { failureText, getGuestJson } from "./guestHttp";
import {
  addButton,
  basketCount,
  basketLineTitle,
  basketTotal,
  canPick,
  chooseLanguage,
  clampQuantity,
  groupHeading,
  imageAddress,
  infoLine,
  lineTotal,
  MAX_QUANTITY,
  MENU_FAILED_TEXT,
  MENU_TITLE,
  menuAddress,
  modifierChipLabel,
  offeredLanguages,
  portionChipLabel,
  priceText,
  readStoredLanguage,
  storeLanguage,
  textDirection,
  toggleModifier,
  unitPrice,
  withLine,
  type BasketLine,
  type GuestGroup,
  type GuestMenu,
  type GuestModifier,
  type GuestPortion,
  type GuestProduct,
} from "./guestLogic";
import { guestText, LANGUAGE_NAMES, type GuestLanguage, type GuestTextKey } from "./guestStrings";

function browserStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export interface GuestMenuState {
  language: GuestLanguage;
  setLanguage: (language: GuestLanguage) => void;
  menu: GuestMenu | null;
  failure: string | null;
}

// Loads the menu once when the page opens and again on every change of language; the previous
// menu stays on screen while the next one loads. A failed load replaces the page until a reload.
export function useGuestMenu(base: string): GuestMenuState {
  const [language, setLanguageState] = useState<GuestLanguage>(() =>
    chooseLanguage(readStoredLanguage(browserStorage()), globalThis.navigator?.language),
  );
  const [menu, setMenu] = useState<GuestMenu | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    document.documentElement.lang = language;
    document.documentElement.dir = textDirection(language);
  }, [language]);

  useEffect(() => {
    let current = true;
    getGuestJson(menuAddress(base, language), MENU_FAILED_TEXT).then(
      (answer) => {
        if (!current) return;
        const loaded = answer as GuestMenu;
        setMenu(loaded);
        document.title = loaded.business_name || MENU_TITLE;
      },
      (error: unknown) => {
        if (!current) return;
        setFailure(failureText(error, MENU_FAILED_TEXT));
      },
    );
    return () => {
      current = false;
    };
  }, [base, language]);

  const setLanguage = useCallback((next: GuestLanguage) => {
    storeLanguage(browserStorage(), next);
    setLanguageState(next);
  }, []);

  return { language, setLanguage, menu, failure };
}

export function useGuestBasket() {
  const [lines, setLines] = useState<BasketLine[]>([]);
  const total = useMemo(() => basketTotal(lines), [lines]);
  const count = useMemo(() => basketCount(lines), [lines]);
  return { lines, setLines, total, count };
}

// The product whose dialog is open, with the modifier groups it asks.
export interface PickedProduct {
  product: GuestProduct;
  groups: GuestGroup[];
}

// What a page that takes orders from guests holds beside its menu: the basket, the product being
// picked, whether a request is under way, the toast, and the page's texts in the guest's language.
export function useGuestOrdering(base: string) {
  const menuState = useGuestMenu(base);
  const basket = useGuestBasket();
  const [picked, setPicked] = useState<PickedProduct | null>(null);
  const [busy, setBusy] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const t = (key: GuestTextKey) => guestText(key, menuState.language);

  // Runs a request with the page busy; a failure shows its text (or the general one) in the toast.
  const request = async (run: () => Promise<void>) => {
    setBusy(true);
    try {
      await run();
    } catch (error) {
      setToast(failureText(error, t("failed")));
    } finally {
      setBusy(false);
    }
  };

  return { ...menuState, basket, picked, setPicked, busy, toast, setToast, t, request };
}

// The head row: the business's name over the page's own line, and the language chips.
export function GuestHeadRow({
  menu,
  sub,
  language,
  onLanguage,
}: {
  menu: GuestMenu;
  sub: string | undefined;
  language: GuestLanguage;
  onLanguage: (language: GuestLanguage) => void;
}) {
  return (
    <div className="guest-head-row">
      <div className="guest-titles">
        <h1 className="guest-title">{menu.business_name || MENU_TITLE}</h1>
        <p className="guest-sub">{sub}</p>
      </div>
      <LanguageChips language={language} languages={menu.languages} onPick={onLanguage} />
    </div>
  );
}

// The dialog of the picked product, if any; adding puts the line in the basket and closes it.
export function PickedProductDialog({
  picked,
  language,
  setLines,
  onClose,
}: {
  picked: PickedProduct | null;
  language: GuestLanguage;
  setLines: (change: (lines: BasketLine[]) => BasketLine[]) => void;
  onClose: () => void;
}) {
  if (picked === null) return null;
  return (
    <GuestProductDialog
      product={picked.product}
      groups={picked.groups}
      language={language}
      onClose={onClose}
      onAdd={(line) => {
        setLines((lines) => withLine(lines, line));
        onClose();
      }}
    />
  );
}

export function LanguageChips({
  language,
  languages,
  onPick,
}: {
  language: GuestLanguage;
  languages: readonly string[];
  onPick: (language: GuestLanguage) => void;
}) {
  const offered = offeredLanguages(languages);
  if (offered.length === 0) return null;
  return (
    <div className="chips guest-langs" role="group" aria-label="Dil">
      {offered.map((code) => (
        <Chip key={code} lang={code} on={code === language} onClick={() => onPick(code)}>
          {LANGUAGE_NAMES[code]}
        </Chip>
      ))}
    </div>
  );
}

export function GuestPhoto({ product, className }: { product: GuestProduct; className: string }) {
  return (
    <img
      className={className}
      src={imageAddress(product.id)}
      alt=""
      loading="lazy"
      decoding="async"
    />
  );
}

export interface GuestMenuListProps {
  menu: GuestMenu;
  language: GuestLanguage;
  ordering: boolean;
  large: boolean;
  onPick: (product: GuestProduct, groups: GuestGroup[]) => void;
}

function SmallRow({
  product,
  language,
  ordering,
  onPick,
}: {
  product: GuestProduct;
  language: GuestLanguage;
  ordering: boolean;
  onPick: () => void;
}) {
  const pickable = canPick(product, ordering);
  const info = infoLine(product, language);
  const body = (
    <>
      {product.is_imaged ? <GuestPhoto product={product} className="guest-row-photo" /> : null}
      <span className={product.is_sold_out ? "guest-row-text faint" : "guest-row-text"}>
        <span className="guest-row-name">{product.name}</span>
        {product.description !== "" ? (
          <span className="guest-row-desc">{product.description}</span>
        ) : null}
        {info !== "" ? <span className="guest-row-info">{info}</span> : null}
        {product.is_weighed && ordering ? (
          <span className="guest-row-info">{guestText("askStaff", language)}</span>
        ) : null}
      </span>
      <span className="guest-row-price num">{priceText(product, language)}</span>
      {pickable ? (
        <span className="guest-row-plus" aria-hidden="true">
          +
        </span>
      ) : null}
    </>
  );
  return pickable ? (
    <button type="button" className="guest-row" onClick={onPick}>
      {body}
    </button>
  ) : (
    <div className="guest-row">{body}</div>
  );
}

function LargeCard({
  product,
  color,
  language,
  onPick,
}: {
  product: GuestProduct;
  color: string;
  language: GuestLanguage;
  onPick: () => void;
}) {
  const pickable = canPick(product, true);
  const body = (
    <>
      {product.is_imaged ? (
        <GuestPhoto product={product} className="guest-card-photo" />
      ) : (
        <span className="guest-card-strip" style={{ background: color }} />
      )}
      <span className="guest-card-name">{product.name}</span>
      {product.description !== "" ? (
        <span className="guest-card-desc">{product.description}</span>
      ) : null}
      <span className="guest-card-price num">{priceText(product, language)}</span>
    </>
  );
  return pickable ? (
    <button type="button" className="guest-card" onClick={onPick}>
      {body}
    </button>
  ) : (
    <div className="guest-card dim">{body}</div>
  );
}

export function GuestMenuList({ menu, language, ordering, large, onPick }: GuestMenuListProps) {
  return (
    <div className="guest-menu">
      <nav className="guest-cats">
        {menu.categories.map((category) => (
          <a key={category.id} className="chip guest-cat" href={`#k${category.id}`}>
            {category.name}
          </a>
        ))}
      </nav>
      {menu.categories.map((category) => (
        <section key={category.id} id={`k${category.id}`} className="guest-section">
          <h2 className="guest-section-title">{category.name}</h2>
          {large ? (
            <div className="guest-grid">
              {category.products.map((product) => (
                <LargeCard
                  key={product.id}
                  product={product}
                  color={category.color_hex}
                  language={language}
                  onPick={() => onPick(product, category.groups)}
                />
              ))}
            </div>
          ) : (
            <div className="card guest-rows">
              {category.products.map((product) => (
                <SmallRow
                  key={product.id}
                  product={product}
                  language={language}
                  ordering={ordering}
                  onPick={() => onPick(product, category.groups)}
                />
              ))}
            </div>
          )}
        </section>
      ))}
    </div>
  );
}

export interface GuestProductDialogProps {
  product: GuestProduct;
  groups: GuestGroup[];
  language: GuestLanguage;
  onClose: () => void;
  onAdd: (line: BasketLine) => void;
}

export function GuestProductDialog({
  product,
  groups,
  language,
  onClose,
  onAdd,
}: GuestProductDialogProps) {
  const [portion, setPortion] = useState<GuestPortion | null>(null);
  const [modifiers, setModifiers] = useState<GuestModifier[]>([]);
  const [quantity, setQuantity] = useState(1);
  const line: BasketLine = { product, portion, quantity, modifiers };
  const button = addButton(groups, line, language);
  const chosen = new Set(modifiers.map((m) => m.id));

  return (
    <Dialog
      title={product.name}
      subtitle={formatMoney(unitPrice(product, portion, modifiers))}
      onClose={onClose}
    >
      <div className="guest-dialog">
        {product.is_imaged ? <GuestPhoto product={product} className="guest-dialog-photo" /> : null}
        {product.portions.length > 0 ? (
          <div className="chips" role="group" aria-label={guestText("full", language)}>
            <Chip on={portion === null} onClick={() => setPortion(null)}>
              {guestText("full", language)}
            </Chip>
            {product.portions.map((p) => (
              <Chip key={p.id} on={portion?.id === p.id} onClick={() => setPortion(p)}>
                {portionChipLabel(p)}
              </Chip>
            ))}
          </div>
        ) : null}
        {groups.map((group) => (
          <div key={group.id} className="guest-group">
            <h3 className="guest-group-title">{groupHeading(group, language)}</h3>
            <div className="chips" role="group" aria-label={group.name}>
              {group.modifiers.map((modifier) => (
                <Chip
                  key={modifier.id}
                  on={chosen.has(modifier.id)}
                  onClick={() => setModifiers((now) => toggleModifier(now, group, modifier))}
                >
                  {modifierChipLabel(modifier)}
                </Chip>
              ))}
            </div>
          </div>
        ))}
        <div className="guest-stepper">
          <button
            type="button"
            className="btn"
            aria-label="-"
            disabled={quantity <= 1}
            onClick={() => setQuantity((q) => clampQuantity(q - 1))}
          >
            -
          </button>
          <span className="guest-qty num" aria-live="polite">
            {quantity}
          </span>
          <button
            type="button"
            className="btn"
            aria-label="+"
            disabled={quantity >= MAX_QUANTITY}
            onClick={() => setQuantity((q) => clampQuantity(q + 1))}
          >
            +
          </button>
        </div>
        <button
          type="button"
          className="btn primary guest-wide"
          disabled={button.disabled}
          onClick={() => onAdd(line)}
        >
          {button.label}
        </button>
      </div>
    </Dialog>
  );
}

export function GuestBasketLines({
  lines,
  language,
  onRemove,
}: {
  lines: readonly BasketLine[];
  language: GuestLanguage;
  onRemove: (index: number) => void;
}) {
  return (
    <ul className="guest-lines">
      {lines.map((line, index) => (
        <li key={index} className="guest-line">
          <span className="guest-line-text">
            <span className="guest-line-title">{basketLineTitle(line)}</span>
            {line.modifiers.length > 0 ? (
              <span className="guest-line-mods">
                {line.modifiers.map((m) => m.name).join(", ")}
              </span>
            ) : null}
          </span>
          <span className="num">{formatMoney(lineTotal(line))}</span>
          <button
            type="button"
            className="btn icon-btn"
            aria-label={`${line.product.name} ${guestText("remove", language)}`}
            onClick={() => onRemove(index)}
          >
            ×
          </button>
        </li>
      ))}
    </ul>
  );
}

export function GuestToast({ text, onClose }: { text: string | null; onClose: () => void }) {
  if (text === null) return null;
  return (
    <button
      type="button"
      className="guest-toast"
      role="status"
      aria-live="polite"
      onClick={onClose}
    >
      {text}
    </button>
  );
}

export function CenteredText({ text }: { text: string }) {
  return (
    <div className="guest-center">
      <p>{text}</p>
    </div>
  );
}
