// The short chime of the staff screens: "new" when a kitchen ticket arrives, "ready" when an
// order is ready to serve. It is drawn with the page's audio output, so no sound file ships with
// the program. Call it from the page's event loop; every failure (no audio, a context the browser
// keeps blocked) is swallowed, because a silent chime must never break a screen.

export type ChimeKind = "new" | "ready";

export const CHIME_TONES_HZ: Record<ChimeKind, readonly number[]> = {
  new: [880, 1175],
  ready: [660, 880, 1320],
};

// Each tone starts this many seconds after the previous one.
export const TONE_SPACING_S = 0.16;
const QUIET_GAIN = 0.0001;
const PEAK_GAIN = 0.3;
const RISE_S = 0.02;
const FALL_S = 0.14;
const STOP_S = 0.15;

export interface ToneStep {
  frequencyHz: number;
  startS: number;
}

// When each tone of a chime starts, relative to the audio clock at the moment it is played.
export function chimeSchedule(kind: ChimeKind, nowS: number): ToneStep[] {
  return CHIME_TONES_HZ[kind].map((frequencyHz, i) => ({
    frequencyHz,
    startS: nowS + TONE_SPACING_S * i,
  }));
}

type AudioContextCtor = new () => AudioContext;

// One context for the whole page: browsers limit how many may exist, and a context created after
// a user gesture stays allowed to sound.
let context: AudioContext | null = null;

// The page's audio context, made on first use; null where the browser has no audio output.
export function chimeContext(): AudioContext | null {
  if (context) return context;
  const scope = globalThis as {
    AudioContext?: AudioContextCtor;
    webkitAudioContext?: AudioContextCtor;
  };
  const Ctor = scope.AudioContext ?? scope.webkitAudioContext;
  if (!Ctor) return null;
  context = new Ctor();
  return context;
}

export function chime(kind: ChimeKind): void {
  try {
    const ctx = chimeContext();
    if (!ctx) return;
    if (ctx.state === "suspended") void ctx.resume().catch(() => undefined);
    for (const step of chimeSchedule(kind, ctx.currentTime)) {
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.type = "sine";
      oscillator.frequency.value = step.frequencyHz;
      gain.gain.setValueAtTime(QUIET_GAIN, step.startS);
      gain.gain.exponentialRampToValueAtTime(PEAK_GAIN, step.startS + RISE_S);
      gain.gain.exponentialRampToValueAtTime(QUIET_GAIN, step.startS + FALL_S);
      oscillator.connect(gain);
      gain.connect(ctx.destination);
      oscillator.start(step.startS);
      oscillator.stop(step.startS + STOP_S);
    }
  } catch {
    // A chime is a courtesy; a device without sound simply stays quiet.
  }
}
