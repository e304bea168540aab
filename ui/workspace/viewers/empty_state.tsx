// The script view with no script open: a welcome and the way to a new script.

import { Feather } from "lucide-react";
import { Button } from "react-aria-components";
import { fillIn } from "../../i18n/catalogue";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";

export function EmptyState() {
  const t = useT();
  const { api } = useServices();
  const signedIn = useStoreField<boolean>("UserStore", "isAuthenticated") === true;
  const user = useStoreField<{ name?: string } | null>("UserStore", "currentUser");
  const name = signedIn && user?.name ? user.name : t("mainSidebar", "userMenu.guest");
  return (
    <div className="pl-empty-state">
      <Feather className="pl-empty-logo" size={96} aria-hidden="true" />
      <h1 className="pl-empty-title">{fillIn(t("editor", "emptyState.welcome"), { name })}</h1>
      <p>{t("editor", "emptyState.description")}</p>
      <Button className="pl-button pl-button-primary" onPress={() => void api.scriptOpenNewScriptDialog(null)}>{t("mainSidebar", "projectSection.newScript")}</Button>
    </div>
  );
}
