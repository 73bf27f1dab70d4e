// The pick-up area's board: call numbers still being prepared and those ready to collect, with
// a chime when a number becomes ready. Browsers keep a page silent until someone touches it, so
// the board offers one tap to allow sound until the browser lets it play.

import { useEffect, useRef, useState } from "react";
import { chime, chimeContext } from "../screens/kitchen/chime";
import { segment } from "./guestHttp";
import {
  BOARD_INTERVAL_MS,
  BOARD_WAITING_TEXT,
  boardStep,
  boardTitle,
  INITIAL_BOARD,
  PREPARING_TEXT,
  READY_TEXT,
  SOUND_ON_TEXT,
  type BoardState,
} from "./deviceLogic";
import { startPoller } from "./poll";

function useSoundAllowed(): [boolean, () => void] {
  const [allowed, setAllowed] = useState(() => chimeContext()?.state === "running");
  useEffect(() => {
    const context = chimeContext();
    if (!context) return;
    const note = () => setAllowed(context.state === "running");
    context.addEventListener("statechange", note);
    note();
    return () => context.removeEventListener("statechange", note);
  }, []);
  const allow = () => {
    const context = chimeContext();
    if (!context) return;
    void context.resume().then(
      () => setAllowed(context.state === "running"),
      () => undefined,
    );
  };
  return [allowed, allow];
}

function Tiles({ numbers, ready }: { numbers: number[]; ready: boolean }) {
  return (
    <div className="board-tiles">
      {numbers.map((n) => (
        <span key={n} className={ready ? "board-tile ready num" : "board-tile num"}>
          {n}
        </span>
      ))}
    </div>
  );
}

export function ReadyBoardPage({ boardKey }: { boardKey: string }) {
  const [board, setBoard] = useState<BoardState>(INITIAL_BOARD);
  const current = useRef(board);
  const [soundAllowed, allowSound] = useSoundAllowed();

  useEffect(
    () =>
      startPoller<unknown>({
        address: `/api/sira/${segment(boardKey)}`,
        intervalMs: BOARD_INTERVAL_MS,
        apply: (outcome) => {
          const step = boardStep(current.current, outcome);
          current.current = step.state;
          setBoard(step.state);
          if (step.chime) chime("ready");
        },
      }),
    [boardKey],
  );

  return (
    <div className="board-page">
      <header className="board-head">
        <h1 className="board-title">{boardTitle(board)}</h1>
        {board.waiting ? (
          <p className="board-waiting" role="status">
            {BOARD_WAITING_TEXT}
          </p>
        ) : null}
        {soundAllowed ? null : (
          <button type="button" className="btn board-sound" onClick={allowSound}>
            {SOUND_ON_TEXT}
          </button>
        )}
      </header>
      <div className="board-columns">
        <section className="card board-column">
          <h2 className="board-column-title">{PREPARING_TEXT}</h2>
          <Tiles numbers={board.payload?.preparing ?? []} ready={false} />
        </section>
        <section className="card board-column">
          <h2 className="board-column-title ready">{READY_TEXT}</h2>
          <Tiles numbers={board.payload?.ready ?? []} ready />
        </section>
      </div>
    </div>
  );
}
