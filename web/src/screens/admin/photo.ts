// A chosen photo made ready for storing: decoded by the browser, redrawn with its longer side at
// most 640 pixels and exported as a JPEG data URL. null when the browser cannot decode the file.

import { PHOTO_QUALITY, scaledSize } from "./productExtrasLogic";

export async function photoDataUrl(file: Blob): Promise<string | null> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    return null;
  }
  try {
    const { width, height } = scaledSize(bitmap.width, bitmap.height);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (context === null) return null;
    context.drawImage(bitmap, 0, 0, width, height);
    return canvas.toDataURL("image/jpeg", PHOTO_QUALITY);
  } finally {
    bitmap.close();
  }
}
