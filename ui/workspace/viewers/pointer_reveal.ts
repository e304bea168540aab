// Which item of a list the pointer is moving over, for controls shown on hover. Only a moving
// pointer counts (pointermove, not the hover state): an item that slides under a still pointer,
// after the one above it went, shows nothing new. Focus reveals the same controls through CSS.

import { useCallback, useState } from "react";

export function usePointerReveal(): { revealed: string | null; bind(id: string): { onPointerMove(): void; onPointerLeave(): void } } {
  const [revealed, setRevealed] = useState<string | null>(null);
  const bind = useCallback((id: string) => ({
    onPointerMove: () => setRevealed((current) => (current === id ? current : id)),
    onPointerLeave: () => setRevealed((current) => (current === id ? null : current)),
  }), []);
  return { revealed, bind };
}
