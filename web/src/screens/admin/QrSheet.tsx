// The table QR codes ("QR kodları"): one code per table leading to the guest page, a renewal per
// table, and the print sheet of all codes. The codes carry the LAN address, so without a network
// address there is nothing to show.

import { createPortal } from "react-dom";
import { useStore } from "../../store/core";
import { runModule, useModuleList } from "../../store/modules";
import { ConfirmButton, Section, primaryButtonClass } from "../../ui";
import type { AdminPageProps } from "./adminTabs";
import { lanAddress } from "./lanAddress";
import { QrPicture } from "./QrPicture";

export const NO_NETWORK_TEXT = "QR kodlar yerel ağ adresini kullanır. Ağ bağlantısı şu an yok.";
export const QR_MENU_OFF_TEXT = "QR menü kapalı. Ayarlar'dan açmadan kodlar çalışmaz.";

export interface QrTableToken {
  table_id: number;
  token: string;
  name: string;
  zone_name: string;
}

export function qrCodeText(address: string, token: string): string {
  return `${address}/qr/${token}`;
}

export function QrSheet(_props: AdminPageProps) {
  const address = useStore((s) => lanAddress(s.lan));
  if (address === null) {
    return (
      <div className="card admin-form">
        <p>{NO_NETWORK_TEXT}</p>
      </div>
    );
  }
  return <QrCodes address={address} />;
}

function QrCodes({ address }: { address: string }) {
  const tokens = useModuleList<QrTableToken[]>("qr_tables");
  const menuOn = useStore((s) => s.modules?.qr_menu === true || s.modules?.qr_menu === "1");
  const businessName = useStore((s) =>
    typeof s.modules?.business_name === "string" ? s.modules.business_name : "",
  );
  const rows = tokens.data ?? [];

  const renew = async (tableId: number) => {
    await runModule("renew_qr", { table_id: tableId });
    await tokens.reload();
  };

  return (
    <Section
      title="QR kodları"
      hint={`Adres ${address}. Bilgisayarın ağ adresi değişirse kodları yeniden yazdır; modemden sabit IP ver.`}
      action={
        <button type="button" className={primaryButtonClass} onClick={() => window.print()}>
          Hepsini yazdır
        </button>
      }
    >
      {!menuOn ? <p className="admin-notice-line">{QR_MENU_OFF_TEXT}</p> : null}
      <div className="qr-grid">
        {rows.map((row) => (
          <div key={row.table_id} className="card qr-card">
            <QrPicture text={qrCodeText(address, row.token)} />
            <strong>{row.name}</strong>
            <span className="muted">{row.zone_name}</span>
            <ConfirmButton
              label="Kodu yenile"
              confirmLabel="Eski kod çalışmaz"
              onConfirm={() => void renew(row.table_id)}
            />
          </div>
        ))}
      </div>
      {createPortal(
        <div className="qr-print-sheet">
          {rows.map((row) => (
            <div key={row.table_id} className="qr-print-card">
              <strong>{businessName === "" ? "Menü" : businessName}</strong>
              <QrPicture text={qrCodeText(address, row.token)} size={200} />
              <strong>{row.name}</strong>
              <span>{row.zone_name} · Menü için okut</span>
            </div>
          ))}
        </div>,
        document.body,
      )}
    </Section>
  );
}
