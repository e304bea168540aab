// A polite live region for what a keyboard or pointer action did that the screen does not say
// (a drag started, a row moved); the same text said twice is said again.

import { useCallback, useState } from "react";
import { VisuallyHidden } from "react-aria-components";

export function useAnnouncer() {
  const [said, setSaid] = useState({ text: "", count: 0 });
  const announce = useCallback((text: string) => setSaid((now) => ({ text, count: now.count + 1 })), []);
  const region = (
    <VisuallyHidden>
      <div role="status" aria-live="polite" aria-atomic="true"><span key={said.count}>{said.text}</span></div>
    </VisuallyHidden>
  );
  return { announce, region };
}
