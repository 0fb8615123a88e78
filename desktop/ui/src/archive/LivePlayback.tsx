// «▶ Live» in the viewer: a Live Photo's clip, or the clip an Android motion photo carries at the
// end of its JPEG, played once in place of the photo (the button or the space bar), then the
// photo again. The embedded clip is read through the asset server with a byte range.
import { useEffect, useState } from "react";

import { convertFileSrc, type ArchiveMediaItem } from "../bridge";
import { embeddedClipStart, MOTION_PHOTO_HEAD_BYTES } from "./items";

async function readRange(path: string, range: string): Promise<Blob> {
  const response = await fetch(convertFileSrc(path), { headers: { Range: range } });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.blob();
}

function dataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

export interface LivePlayback {
  available: boolean;
  // The clip's address while it plays.
  playing: string | null;
  play(): void;
  stop(): void;
}

export function useLivePlayback(item: ArchiveMediaItem): LivePlayback {
  const [clipStart, setClipStart] = useState<number | null>(null);
  const [playing, setPlaying] = useState<string | null>(null);
  const stop = () => setPlaying(null);

  // A JPEG may carry a clip: its XMP says where.
  useEffect(() => {
    stop();
    setClipStart(null);
    if (item.kind !== "photo" || item.motionPath || !/\.jpe?g$/i.test(item.name)) return;
    let current = true;
    readRange(item.path, `bytes=0-${MOTION_PHOTO_HEAD_BYTES - 1}`)
      .then((head) => head.arrayBuffer())
      .then((bytes) => {
        const text = new TextDecoder("latin1").decode(bytes);
        if (current) setClipStart(embeddedClipStart(text, item.size));
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [item.path]);

  useEffect(() => stop, []);

  const available = Boolean(item.motionPath) || clipStart !== null;
  const play = () => {
    if (!available || playing) return;
    if (item.motionPath) {
      setPlaying(convertFileSrc(item.motionPath));
      return;
    }
    // A data address, not a blob one: the web view's media player stalls on blob addresses.
    readRange(item.path, `bytes=${clipStart}-`)
      .then((clip) => clip.arrayBuffer())
      .then((bytes) => dataUrl(new Blob([bytes], { type: "video/mp4" })))
      .then((url) => setPlaying(url))
      .catch(() => stop());
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== " " || !available) return;
      event.preventDefault();
      play();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  return { available, playing, play, stop };
}

export function LiveButton({ live }: { live: LivePlayback }) {
  if (!live.available) return null;
  return (
    <button
      type="button"
      className="viewer-button live-button"
      title="Воспроизвести живое фото (пробел)"
      disabled={live.playing !== null}
      onClick={live.play}
    >
      ▶ Live
    </button>
  );
}

export function LiveVideo({ live }: { live: LivePlayback }) {
  if (!live.playing) return null;
  return (
    <video
      className="viewer-video live-video"
      data-testid="live-video"
      src={live.playing}
      autoPlay
      muted
      playsInline
      onEnded={live.stop}
      onError={live.stop}
    />
  );
}
