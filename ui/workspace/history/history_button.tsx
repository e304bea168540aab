// The script toolbar's History button: toggles the Version History panel (on the narrow layout
// it also opens the history drawer), with the number of versions the core counts as its badge.

import { History } from "lucide-react";
import { useId } from "react";
import { Button } from "react-aria-components";
import { formatNumber } from "../../i18n/format";
import { useCount, useLanguage, useT } from "../../i18n/use_t";
import { useBindingText } from "../bindings";
import { useServices } from "../services";
import { Tip } from "../tooltip";
import { useStoreField } from "../use_store_field";

export function HistoryButton({ narrow }: { narrow: boolean }) {
  const t = useT();
  const count = useCount();
  const code = useLanguage();
  const { api, bindings } = useServices();
  const shown = useStoreField<boolean>("UIStore", "showHistoryPanel") === true;
  const badge = useStoreField<number>("ScriptStore", "versionBadge");
  const versions = useStoreField<number>("ScriptStore", "versionCount");
  const shortcut = useBindingText(bindings, "toggleHistoryPanel");
  const countId = useId();
  const text = t("scriptToolbar", "history.tooltip");
  const hasBadge = typeof badge === "number" && badge > 0;
  const press = () => {
    const opened = narrow ? api.uiOpenHistoryDrawer() : api.uiToggleHistoryPanel();
    opened.catch((error: unknown) => console.error("[Version History] toggling the panel failed:", error));
  };
  // The badge sits beside the button, over its corner: the button's name stays "History" (the
  // count is its description), and a new version moves nothing.
  return (
    <span className="pl-history-toggle">
      <Tip tooltip={text} binding={shortcut}>
        <Button className="pl-icon-button" aria-label={text} aria-describedby={hasBadge ? countId : undefined}
          data-active={(shown && !narrow) || undefined} onPress={press}>
          <History size={16} aria-hidden="true" />
        </Button>
      </Tip>
      {hasBadge ? (
        <>
          <span className="pl-toolbar-badge" aria-hidden="true">{formatNumber(badge, code)}</span>
          <span id={countId} className="pl-visually-hidden">{count("counts", "versions", typeof versions === "number" ? versions : badge)}</span>
        </>
      ) : null}
    </span>
  );
}
