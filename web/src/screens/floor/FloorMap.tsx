// The map layout of one zone. Outside the arrange mode a tile opens its table; in the arrange
// mode tiles are dragged or moved with the arrow keys, and each placement is saved at once. A
// placement the core refuses returns the tile to its stored place.

import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { FloorTable } from "../../api/types";
import { runModule } from "../../store/modules";
import { formatMoney } from "../../format";
import { refreshFloor } from "../../store/actions";
import {
  BOARD_HEIGHT,
  BOARD_MIN_WIDTH,
  POSITION_MAX,
  TILE_HEIGHT,
  TILE_WIDTH,
  arrowMove,
  dragPosition,
  storedPosition,
  tableTone,
  type Position,
} from "./floorLogic";
import { openTable } from "./floorActions";

interface Drag extends Position {
  tableId: number;
  offsetX: number;
  offsetY: number;
}

export interface FloorMapProps {
  tables: readonly FloorTable[];
  arranging: boolean;
  sourceId: number | null;
  // The reservation badges of empty tables, by table id.
  badges: ReadonlyMap<number, string>;
}

export function FloorMap({ tables, arranging, sourceId, badges }: FloorMapProps) {
  const board = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [local, setLocal] = useState<ReadonlyMap<number, Position>>(new Map());

  useEffect(() => {
    setLocal(new Map());
    setDrag(null);
  }, [arranging]);

  const positionOf = (table: FloorTable): Position => {
    if (drag !== null && drag.tableId === table.id) return drag;
    return local.get(table.id) ?? storedPosition(table);
  };

  const save = async (table: FloorTable, at: Position) => {
    setLocal((current) => new Map(current).set(table.id, at));
    const answer = await runModule("move_table", { table_id: table.id, x: at.x, y: at.y });
    if (answer === undefined) {
      setLocal((current) => {
        const next = new Map(current);
        next.delete(table.id);
        return next;
      });
      return;
    }
    await refreshFloor();
  };

  const pointerPosition = (event: PointerEvent, current: Drag): Position => {
    const rect = board.current!.getBoundingClientRect();
    return {
      x: dragPosition(event.clientX, rect.left, current.offsetX, rect.width, TILE_WIDTH),
      y: dragPosition(event.clientY, rect.top, current.offsetY, rect.height, TILE_HEIGHT),
    };
  };

  const onPointerDown = (event: PointerEvent<HTMLButtonElement>, table: FloorTable) => {
    if (!arranging) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    const tile = event.currentTarget.getBoundingClientRect();
    setDrag({
      tableId: table.id,
      ...positionOf(table),
      offsetX: event.clientX - tile.left,
      offsetY: event.clientY - tile.top,
    });
  };

  const onPointerMove = (event: PointerEvent<HTMLButtonElement>, table: FloorTable) => {
    if (!arranging || drag === null || drag.tableId !== table.id) return;
    setDrag({ ...drag, ...pointerPosition(event, drag) });
  };

  const onPointerUp = (table: FloorTable) => {
    if (drag === null || drag.tableId !== table.id) return;
    const at = { x: drag.x, y: drag.y };
    const stored = storedPosition(table);
    setDrag(null);
    if (at.x !== stored.x || at.y !== stored.y) void save(table, at);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, table: FloorTable) => {
    if (!arranging) return;
    const next = arrowMove(event.key, positionOf(table));
    if (next === null) return;
    event.preventDefault();
    void save(table, next);
  };

  return (
    <div className="floor-map-scroll">
      <div
        ref={board}
        className={arranging ? "floor-map arranging" : "floor-map"}
        style={{ height: BOARD_HEIGHT, minWidth: BOARD_MIN_WIDTH }}
      >
        {tables.map((table) => {
          const at = positionOf(table);
          const empty = table.status === "EMPTY";
          const badge = empty ? badges.get(table.id) : undefined;
          return (
            <button
              key={table.id}
              type="button"
              className={`map-tile ${tableTone(table)}${table.id === sourceId ? " is-source" : ""}`}
              style={{
                width: TILE_WIDTH,
                height: TILE_HEIGHT,
                left: `calc((100% - ${TILE_WIDTH}px) * ${at.x / POSITION_MAX})`,
                top: `calc((100% - ${TILE_HEIGHT}px) * ${at.y / POSITION_MAX})`,
              }}
              onClick={() => {
                if (!arranging) void openTable(table);
              }}
              onPointerDown={(event) => onPointerDown(event, table)}
              onPointerMove={(event) => onPointerMove(event, table)}
              onPointerUp={() => onPointerUp(table)}
              onPointerCancel={() => setDrag(null)}
              onKeyDown={(event) => onKeyDown(event, table)}
            >
              <span className="table-card-name">{table.name}</span>
              {badge !== undefined ? (
                <span className="table-card-badge text-info">{badge}</span>
              ) : (
                <span className="table-card-meta money">
                  {empty
                    ? `${table.capacity} kişilik`
                    : formatMoney(table.open_remaining_kurus ?? 0)}
                </span>
              )}
            </button>
          );
        })}
      </div>
    </div>
  );
}
