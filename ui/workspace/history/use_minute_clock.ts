// The time now, read again every minute while a view shows relative times ("5 minutes ago"), so
// they do not stay at what they said when first drawn.

import { useEffect, useState } from "react";

export const MINUTE_MS = 60_000;

export function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), MINUTE_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}
