// The settings' Profile tab: for the anonymous user only the notice to sign in; when signed in the
// name with "Change Name", and under "Security" the password and e-mail rows with their dialogs.
// A profileUpdateError the user store sets is shown as an error toast.

import { KeyRound, Mail, UserRound } from "lucide-react";
import { useEffect, useId, useState } from "react";
import { Button } from "react-aria-components";
import { currentCatalogue, type CatalogueTree } from "../../i18n/catalogue";
import { keyText, type Message } from "../../i18n/message";
import { useT } from "../../i18n/use_t";
import { useServices } from "../services";
import { useStoreField } from "../use_store_field";
import { PROFILE_ERROR_TOAST, ProfileDialogs, type ProfileDialogId } from "./profile_dialogs";
import { SettingsPageHeading } from "./settings_card";

interface ProfileUser {
  name?: string;
  email?: string;
}

function ProfileSection({ title, children }: { title: string; children: React.ReactNode }) {
  const titleId = useId();
  return (
    <section className="pl-settings-card" aria-labelledby={titleId}>
      <h3 className="pl-settings-card-title" id={titleId}>{title}</h3>
      <div className="pl-settings-card-body">{children}</div>
    </section>
  );
}

function ProfileRow({ icon, title, detail, action, onPress }: { icon: React.ReactNode; title: string; detail?: string; action: string; onPress: () => void }) {
  return (
    <div className="pl-profile-row">
      <span className="pl-profile-row-icon" aria-hidden="true">{icon}</span>
      <div className="pl-profile-row-text">
        <div className="pl-profile-row-title">{title}</div>
        {detail ? <div className="pl-profile-row-detail">{detail}</div> : null}
      </div>
      <Button className="pl-button" onPress={onPress}>{action}</Button>
    </div>
  );
}

/** A profile error as shown: an error code as its catalogue text, any other text (a server's) as it came. */
export function profileErrorMessage(error: string, catalogue: CatalogueTree): Message {
  const key = `settings.profile.errors.${error}`;
  return keyText(key, catalogue) !== key ? [{ key }] : [{ text: error }];
}

/** Shows each new profileUpdateError as an error toast: a code as its text, a server's text as it is. */
function useProfileErrorToasts(): void {
  const { toasts } = useServices();
  const error = useStoreField<string | null>("UserStore", "profileUpdateError") ?? null;
  useEffect(() => {
    if (!error) return;
    toasts.show({ type: "error", key: PROFILE_ERROR_TOAST, title: profileErrorMessage(error, currentCatalogue()) });
  }, [error, toasts]);
}

export function ProfileTab() {
  const t = useT();
  const signedIn = useStoreField<boolean>("UserStore", "isAuthenticated") === true;
  const user = useStoreField<ProfileUser | null>("UserStore", "currentUser");
  const [open, setOpen] = useState<ProfileDialogId | null>(null);
  useProfileErrorToasts();
  return (
    <div className="pl-settings-page">
      <SettingsPageHeading title={t("settings", "profile.title")} description={t("settings", "profile.description")} />
      {!signedIn ? (
        <p className="pl-profile-notice">{t("settings", "profile.anonymousMessage")}</p>
      ) : (
        <>
          <ProfileSection title={t("settings", "profile.information")}>
            <ProfileRow icon={<UserRound size={18} />} title={user?.name || "N/A"} action={t("settings", "profile.changeName")} onPress={() => setOpen("name")} />
          </ProfileSection>
          <ProfileSection title={t("settings", "profile.security")}>
            <ProfileRow icon={<KeyRound size={18} />} title={t("settings", "profile.password")} detail={t("settings", "profile.passwordDescription")}
              action={t("settings", "profile.changePassword")} onPress={() => setOpen("password")} />
            <ProfileRow icon={<Mail size={18} />} title={user?.email ?? ""} detail={t("settings", "profile.emailDescription")}
              action={t("settings", "profile.changeEmail")} onPress={() => setOpen("email")} />
          </ProfileSection>
          <ProfileDialogs open={open} currentName={user?.name ?? ""} onClose={() => setOpen(null)} />
        </>
      )}
    </div>
  );
}
