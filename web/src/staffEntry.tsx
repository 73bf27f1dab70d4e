// The staff application as the entry shows it: the preview backend ready for a page that plainly
// runs without the program, the transport's banner above the frame, then the frame itself.

import { installPreviewBackend } from "./api/transport";
import { StaffApp } from "./app/StaffApp";
import { createPreviewBackend } from "./preview/backend";
import { TransportBanner } from "./preview/TransportBanner";
import "./app/frame.css";
import "./preview/preview.css";

installPreviewBackend(createPreviewBackend());

// The banner and the frame sit side by side in the root, so that rules written for the frame as
// the root's child (the print sheets hide it so) still hold.
export function StaffEntry() {
  return (
    <>
      <TransportBanner />
      <StaffApp />
    </>
  );
}
