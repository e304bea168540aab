// Draws a view again every minute while it shows relative times ("5 minutes ago"), so they do
// not stay at what they said when first drawn. Each drawing reads the time itself: the tick only
// asks for it.

import { useEffect, useState } from "react";

export const MINUTE_MS = 60_000;

export function useMinuteClock(): void {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((tick) => tick + 1), MINUTE_MS);
    return () => clearInterval(timer);
  }, []);
}
