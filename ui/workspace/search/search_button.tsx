// The main sidebar footer's "Search" button: its tooltip shows the `openSearchDialog` binding,
// and a press of that binding anywhere in the window opens the dialog too (the global dispatcher
// leaves that action to this button).

import { Search } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button } from "react-aria-components";
import { matchEvent } from "../../editor/shortcuts";
import { useT } from "../../i18n/use_t";
import { useBindingText } from "../bindings";
import { useServices } from "../services";
import { Tip } from "../tooltip";
import { SearchDialog } from "./search_dialog";

export function SearchButton() {
  const t = useT();
  const { bindings } = useServices();
  const shortcut = useBindingText(bindings, "openSearchDialog");
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.isComposing || matchEvent(bindings.current(), e) !== "openSearchDialog") return;
      // The footer is drawn twice on the narrow layout's drawer: only the one on screen answers.
      const el = button.current;
      if (!el || el.getClientRects().length === 0) return;
      e.preventDefault();
      e.stopPropagation();
      setOpen(true);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [bindings]);

  return (
    <>
      <Tip tooltip={t("mainSidebar", "footer.search")} binding={shortcut}>
        <Button ref={button} className="pl-icon-button" aria-label={t("mainSidebar", "footer.search")} onPress={() => setOpen(true)}>
          <Search size={16} aria-hidden="true" />
        </Button>
      </Tip>
      <SearchDialog isOpen={open} onClose={() => setOpen(false)} />
    </>
  );
}
