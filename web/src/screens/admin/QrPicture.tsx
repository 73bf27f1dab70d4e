// A table's QR code as an SVG picture: a white square with the dark modules in black, a quiet
// zone of four modules around them. A text too long for a code shows the failure in its place.

import { useMemo } from "react";
import { QR_TOO_LONG_TEXT, qrSvgPath } from "./qr";

export function QrPicture({ text, size = 160 }: { text: string; size?: number }) {
  const drawn = useMemo(() => {
    try {
      return qrSvgPath(text);
    } catch {
      return null;
    }
  }, [text]);
  if (drawn === null) return <p className="admin-error">{QR_TOO_LONG_TEXT}</p>;
  return (
    <svg
      role="img"
      aria-label="QR kod"
      width={size}
      height={size}
      viewBox={`0 0 ${drawn.side} ${drawn.side}`}
      shapeRendering="crispEdges"
      className="qr-picture"
    >
      <rect width={drawn.side} height={drawn.side} fill="#fff" />
      <path d={drawn.path} fill="#000" />
    </svg>
  );
}
