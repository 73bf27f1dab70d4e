// The birthdays and guest feedback page ("Doğum günü ve anket"): the customers whose birthday
// falls in the coming week, and the ratings guests leave on the QR menu with their average.

import { formatDateTime } from "../../../format";
import { useModuleList } from "../../../store/modules";
import { DatePresets, Section, useDateRange } from "../../../ui";
import {
  averageLine,
  birthdayHint,
  type Birthdays,
  type Feedback,
  inDaysText,
  stars,
} from "./careLogic";
import "../stock/stock.css";

export function CarePage() {
  const birthdays = useModuleList<Birthdays>("birthdays");
  const [range, setRange] = useDateRange(29);
  const feedback = useModuleList<Feedback>("feedback", range);
  const people = birthdays.data?.customers;
  const average = feedback.data ? averageLine(feedback.data) : null;

  return (
    <div className="br-page">
      <Section
        title="Yaklaşan doğum günleri"
        hint={birthdays.data ? birthdayHint(birthdays.data.percent) : undefined}
      >
        {people !== undefined && people.length === 0 ? (
          <p className="empty-state">
            Önümüzdeki 7 günde doğum günü yok. Müşteri kartında doğum günü (AA-GG) girilir.
          </p>
        ) : null}
        <div className="card list-card">
          {(people ?? []).map((person) => (
            <div key={person.id} className="list-row">
              <div className="row-main">
                <span>{person.name}</span>
                {person.phone ? (
                  <span className="muted row-sub selectable">{`0${person.phone}`}</span>
                ) : null}
              </div>
              <span className={person.in_days === 0 ? "ok-text" : "muted"}>
                {inDaysText(person.in_days)}
              </span>
            </div>
          ))}
        </div>
      </Section>
      <Section
        title="Müşteri memnuniyeti"
        hint="QR menüdeki “Bizi değerlendir” ile gelir. Ayarlar → QR menü'den açılır."
      >
        <DatePresets range={range} onChange={setRange} />
        {average !== null ? <p className="feedback-average">{average}</p> : null}
        {feedback.data !== undefined && feedback.data.rows.length === 0 ? (
          <p className="empty-state">Bu aralıkta değerlendirme yok.</p>
        ) : null}
        <div className="card list-card">
          {(feedback.data?.rows ?? []).map((row) => {
            const { filled, faint } = stars(row.rating);
            return (
              <div key={row.id} className="list-row">
                <span className="stars" role="img" aria-label={`${row.rating} yıldız`}>
                  <span className="stars-filled">{filled}</span>
                  <span className="stars-faint">{faint}</span>
                </span>
                <div className="row-main">
                  {row.comment ? (
                    <span>{row.comment}</span>
                  ) : (
                    <span className="muted">Yorum yok</span>
                  )}
                  <span className="muted row-sub">{`${row.table_name} · ${formatDateTime(row.created_at)}`}</span>
                </div>
              </div>
            );
          })}
        </div>
      </Section>
    </div>
  );
}
