// The floor ("Salon"): the tables of one zone in a grid or on a map, the open takeaways, the
// move and merge modes and the "Gel-Al" button. Everything shown comes from the store, which the
// frame refreshes every two seconds while this screen is up.

import { memo, useEffect, useMemo, useRef, useState } from "react";
import type { FloorTable, OrderDetails } from "../../api/types";
import { dayString, formatMinutes, formatMoney, formatTime, minutesSince } from "../../format";
import { isManagerRole, useStore } from "../../store/core";
import { showBooking, showDelivery } from "../../store/actions";
import { useModuleList } from "../../store/modules";
import { Icon, IconButton } from "../../ui/Icon";
import { EmptyState } from "../../ui/controls";
import {
  FLOOR_LAYOUT_KEY,
  floorSummary,
  gridAmount,
  lanHintUrl,
  modeBanner,
  readLayout,
  reservationBadges,
  shownZone,
  type BadgeReservation,
  tableTone,
  takeawayItemsText,
  zoneCounts,
  type FloorLayout,
} from "./floorLogic";
import {
  openTable,
  openTakeaway,
  selectZone,
  showTakeaways,
  startTakeaway,
  toggleMerge,
  toggleSearch,
  toggleTransfer,
} from "./floorActions";
import { FloorMap } from "./FloorMap";
import "./floor.css";

export const TAKEAWAY_NAME = "Gel-Al";

function readStoredLayout(): FloorLayout {
  try {
    return readLayout(localStorage.getItem(FLOOR_LAYOUT_KEY));
  } catch {
    return "grid";
  }
}

function storeLayout(layout: FloorLayout): void {
  try {
    localStorage.setItem(FLOOR_LAYOUT_KEY, layout);
  } catch {
    // A device without storage simply starts in the grid next time.
  }
}

function SummaryLine() {
  const zones = useStore((s) => s.zones);
  const takeaways = useStore((s) => s.takeaways);
  const summary = floorSummary(zones, takeaways);
  return (
    <p className="floor-summary num">
      {summary.occupied}/{summary.total} masa dolu
      {summary.waitingBills > 0 ? (
        <span className="text-info"> · {summary.waitingBills} hesap bekliyor</span>
      ) : null}
      {summary.openAmountKurus > 0 ? <> · Açık {formatMoney(summary.openAmountKurus)}</> : null}
    </p>
  );
}

// Cards read the whole minutes they show rather than the clock, so that the clock's tick renders
// a card only when its minutes change; a poll that keeps a table's record renders nothing.
const TableCard = memo(function TableCard({
  table,
  source,
  badge,
}: {
  table: FloorTable;
  source: boolean;
  badge: string | undefined;
}) {
  const minutes = useStore((s) =>
    table.opened_at === null ? 0 : minutesSince(table.opened_at, s.now),
  );
  const empty = table.status === "EMPTY";
  return (
    <button
      type="button"
      className={`table-card ${tableTone(table)}${source ? " is-source" : ""}`}
      onClick={() => void openTable(table)}
    >
      <span className="table-card-name">{table.name}</span>
      {empty ? (
        <>
          {badge !== undefined ? <span className="table-card-badge text-info">{badge}</span> : null}
          <span className="table-card-meta">Boş · {table.capacity} kişilik</span>
        </>
      ) : (
        <>
          <span className="table-card-state">
            {table.status === "BILL_REQUESTED" ? "Hesap bekliyor" : "Dolu"}
          </span>
          <span className="table-card-amount money">{formatMoney(gridAmount(table))}</span>
          <span className="table-card-meta num">{formatMinutes(minutes)}</span>
        </>
      )}
    </button>
  );
});

const TakeawayCard = memo(function TakeawayCard({ order }: { order: OrderDetails }) {
  const minutes = useStore((s) => minutesSince(order.order.created_at, s.now));
  return (
    <button
      type="button"
      className="table-card tone-warn"
      onClick={() => void openTakeaway(order.order.id)}
    >
      <span className="table-card-name">{order.order.customer_label ?? TAKEAWAY_NAME}</span>
      <span className="table-card-state">{takeawayItemsText(order.items)}</span>
      <span className="table-card-amount money">{formatMoney(order.order.remaining_kurus)}</span>
      <span className="table-card-meta num">{formatMinutes(minutes)}</span>
    </button>
  );
});

function ZoneChip({
  label,
  count,
  pressed,
  onPress,
}: {
  label: string;
  count: string;
  pressed: boolean;
  onPress: () => void;
}) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (pressed) ref.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [pressed]);
  return (
    <button
      ref={ref}
      type="button"
      className={pressed ? "chip on" : "chip"}
      aria-pressed={pressed}
      onClick={onPress}
    >
      {label} <span className="zone-chip-count num">{count}</span>
    </button>
  );
}

function ModeBanner() {
  const transferOpen = useStore((s) => s.transferOpen);
  const transferSourceId = useStore((s) => s.transferSourceId);
  const mergeOpen = useStore((s) => s.mergeOpen);
  const mergeSourceId = useStore((s) => s.mergeSourceId);
  const text = modeBanner(transferOpen, transferSourceId, mergeOpen, mergeSourceId);
  if (text === null) return null;
  return (
    <div className="floor-banner" role="status">
      <span>{text}</span>
      <button type="button" className="btn" onClick={transferOpen ? toggleTransfer : toggleMerge}>
        Vazgeç
      </button>
    </div>
  );
}

function LanHint() {
  const lan = useStore((s) => s.lan);
  const staff = useStore((s) => s.staff);
  const url = lanHintUrl(lan);
  if (!isManagerRole(staff) || url === null) return null;
  return (
    <p className="floor-lan-hint muted">
      Tabletten bağlanmak için aynı ağda <span className="selectable">{url}</span> adresini aç.
    </p>
  );
}

export const BADGE_POLL_MS = 60_000;
const BADGE_SEPARATOR = "\u0000";

// The badges of the day's bookings, rebuilt from the list and the clock. The store hands back
// their text, so that a tick that changes no badge renders nothing.
function useReservationBadges(): ReadonlyMap<number, string> {
  const today = dayString(0);
  const list = useModuleList<BadgeReservation[]>(
    "reservations",
    { start: today, end: today },
    BADGE_POLL_MS,
  );
  const rows = list.data;
  const text = useStore((s) =>
    [...reservationBadges(rows, s.now, formatTime)]
      .map(([id, badge]) => `${id}${BADGE_SEPARATOR}${badge}`)
      .join(BADGE_SEPARATOR),
  );
  return useMemo(() => {
    const badges = new Map<number, string>();
    if (text === "") return badges;
    const parts = text.split(BADGE_SEPARATOR);
    for (let i = 0; i + 1 < parts.length; i += 2) badges.set(Number(parts[i]), parts[i + 1]);
    return badges;
  }, [text]);
}

export function FloorScreen() {
  const zones = useStore((s) => s.zones);
  const zoneId = useStore((s) => s.zoneId);
  const takeaways = useStore((s) => s.takeaways);
  const takeawayTab = useStore((s) => s.takeawayTab);
  const transferOpen = useStore((s) => s.transferOpen);
  const mergeOpen = useStore((s) => s.mergeOpen);
  const transferSourceId = useStore((s) => s.transferSourceId);
  const mergeSourceId = useStore((s) => s.mergeSourceId);
  const staff = useStore((s) => s.staff);
  const [layout, setLayout] = useState<FloorLayout>(readStoredLayout);
  const [arranging, setArranging] = useState(false);
  const badges = useReservationBadges();

  const zone = shownZone(zones, zoneId);
  const summary = floorSummary(zones, takeaways);
  const sourceId = transferOpen ? transferSourceId : mergeOpen ? mergeSourceId : null;
  const mapShown = layout === "map" && !takeawayTab;

  const switchLayout = () => {
    const next: FloorLayout = layout === "map" ? "grid" : "map";
    storeLayout(next);
    setLayout(next);
    setArranging(false);
  };

  return (
    <div className="floor-screen">
      <header className="floor-head">
        <div className="floor-titles">
          <h1 className="screen-title">Salon</h1>
          <SummaryLine />
        </div>
        <div className="floor-actions">
          <IconButton className="btn" icon="search" label="Masa ara" onClick={toggleSearch}>
            <span className="floor-wide-only">Masa ara</span>
          </IconButton>
          <button
            type="button"
            className="btn"
            aria-label="Masa taşı"
            aria-pressed={transferOpen}
            disabled={takeawayTab || summary.occupied === 0}
            onClick={toggleTransfer}
          >
            <Icon name="move" />
            <span>Taşı</span>
          </button>
          <button
            type="button"
            className="btn"
            aria-label="Masa birleştir"
            aria-pressed={mergeOpen}
            disabled={takeawayTab || summary.occupied < 2}
            onClick={toggleMerge}
          >
            <Icon name="merge" />
            <span>Birleştir</span>
          </button>
          <button
            type="button"
            className="btn"
            aria-pressed={mapShown}
            disabled={takeawayTab}
            onClick={switchLayout}
          >
            Kroki
          </button>
          {mapShown && isManagerRole(staff) ? (
            <button
              type="button"
              className="btn"
              aria-pressed={arranging}
              onClick={() => setArranging((a) => !a)}
            >
              {arranging ? "Bitti" : "Yerleştir"}
            </button>
          ) : null}
          <IconButton
            className="btn floor-narrow-only"
            icon="scooter"
            label="Paket servis"
            onClick={() => void showDelivery()}
          />
          <IconButton
            className="btn floor-narrow-only"
            icon="calendar"
            label="Rezervasyon"
            onClick={() => void showBooking()}
          />
          <button type="button" className="btn primary" onClick={() => void startTakeaway()}>
            <Icon name="plus" />
            <span>{TAKEAWAY_NAME}</span>
          </button>
        </div>
      </header>

      <ModeBanner />

      <div className="zone-chips" role="group" aria-label="Bölgeler">
        {zones.map((z) => {
          const counts = zoneCounts(z.tables);
          return (
            <ZoneChip
              key={z.id}
              label={z.name}
              count={`${counts.occupied}/${counts.total}`}
              pressed={!takeawayTab && zone?.id === z.id}
              onPress={() => selectZone(z.id)}
            />
          );
        })}
        <ZoneChip
          label="Açık Gel-Al"
          count={String(takeaways.length)}
          pressed={takeawayTab}
          onPress={showTakeaways}
        />
      </div>

      {takeawayTab ? (
        takeaways.length === 0 ? (
          <EmptyState text="Açık Gel-Al siparişi yok." />
        ) : (
          <div className="table-grid">
            {takeaways.map((order) => (
              <TakeawayCard key={order.order.id} order={order} />
            ))}
          </div>
        )
      ) : mapShown ? (
        zone ? (
          <FloorMap
            key={zone.id}
            tables={zone.tables}
            arranging={arranging}
            sourceId={sourceId}
            badges={badges}
          />
        ) : null
      ) : (
        <div className="table-grid">
          {(zone?.tables ?? []).map((table) => (
            <TableCard
              key={table.id}
              table={table}
              source={table.id === sourceId}
              badge={badges.get(table.id)}
            />
          ))}
        </div>
      )}

      <LanHint />
    </div>
  );
}
