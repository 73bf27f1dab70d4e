// Tap-to-screen timing measured inside the page: from the timestamp of the pointer event that the
// tap produced to the first animation frame after the order line shows its new total. The time
// playwright and the DevTools protocol take to deliver the tap is therefore not counted.

const TAP_LIMIT_MS = 5_000;

/** Installs the watcher for one tap; `expect` says what the screen must show afterwards. */
async function arm(page, expect) {
  await page.evaluate(
    ({ product, lineTotal, count, limit }) => {
      const plusLabel = `${product} artır`;
      const summary = `· ${count} ürün`;
      const holds = () => {
        for (const button of document.querySelectorAll('button')) {
          const label = button.getAttribute('aria-label') ?? button.getAttribute('title') ?? '';
          if (label === plusLabel) {
            let node = button;
            for (let depth = 0; depth < 5 && node; depth += 1, node = node.parentElement) {
              if ((node.textContent ?? '').includes(lineTotal)) return true;
            }
          }
          // A narrow order screen shows the menu pane alone; its summary button counts the lines.
          const text = button.textContent ?? '';
          if (text.trimStart().startsWith('Adisyonu gör') && text.includes(summary)) return true;
        }
        return false;
      };
      const state = { start: null };
      document.addEventListener(
        'pointerdown',
        (event) => {
          state.start = event.timeStamp;
        },
        { capture: true, once: true },
      );
      window.__zelvorinTap = new Promise((resolve) => {
        let settled = false;
        const finish = (value) => {
          if (settled) return;
          settled = true;
          observer.disconnect();
          clearTimeout(timer);
          resolve(value);
        };
        const check = () => {
          if (state.start !== null && holds()) {
            requestAnimationFrame((frame) => finish({ ms: frame - state.start }));
          }
        };
        const observer = new MutationObserver(check);
        observer.observe(document.body, {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
        });
        const timer = setTimeout(
          () => finish({ error: `the line did not show ${lineTotal} within ${limit} ms` }),
          limit,
        );
      });
    },
    { ...expect, limit: TAP_LIMIT_MS },
  );
}

/**
 * Taps `card` `times` times; before each tap the line of `product` holds `startCount` + i units of
 * `unitKurus`. Answers the list of tap-to-screen times in milliseconds.
 */
export async function measureTaps({
  page,
  card,
  tap,
  product,
  unitKurus,
  startCount,
  times,
  money,
}) {
  const samples = [];
  for (let i = 1; i <= times; i += 1) {
    const count = startCount + i;
    await arm(page, { product, lineTotal: money(unitKurus * count), count });
    await tap(card);
    const result = await page.evaluate(() => window.__zelvorinTap);
    if (result.error) throw new Error(`tap ${i}: ${result.error}`);
    samples.push(result.ms);
  }
  return samples;
}
