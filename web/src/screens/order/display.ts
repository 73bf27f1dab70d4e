// Which device tells the customer display the order to show: one per business, chosen per device.

export const DISPLAY_DEVICE_KEY = "zelvorin-display";

// The stored choice wins; without one the desktop window drives the display and a browser does not.
export function drivesDisplay(
  displayOn: boolean,
  stored: string | null,
  desktop: boolean,
): boolean {
  if (!displayOn) return false;
  return stored === null ? desktop : stored === "1";
}
