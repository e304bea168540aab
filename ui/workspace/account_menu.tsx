// The account button at the head of the main sidebar and its menu: who is signed in; "Sign In /
// Create Account" for the anonymous user or "Profile" when signed in; the Theme and Language
// submenus; "Log out" when signed in. While the user is being resolved the button shows a spinner.

import { Check, ChevronRight, Languages, LoaderCircle, LogIn, LogOut, Palette, UserRound } from "lucide-react";
import type { ReactNode } from "react";
import { Button, Menu, MenuItem, MenuTrigger, Popover, SubmenuTrigger, type Key } from "react-aria-components";
import { LANGUAGES, isLanguageCode } from "../i18n/languages";
import { useLanguage, useT } from "../i18n/use_t";
import { useServices } from "./services";
import { useDefinitions } from "./app_definitions";
import { isThemeSetting } from "./theme";
import { useStoreField } from "./use_store_field";
import { useValue } from "./value_store";
import { SyncStateLine } from "./sync/sync_indicator";

interface MirroredUser {
  name?: string;
  email?: string;
}

/** The first letters of the words of the name, upper-cased; `fallback` when the name yields none. */
export function initialsOf(name: string, fallback: string): string {
  const letters = name.split(/\s+/).filter(Boolean).map((word) => [...word][0] ?? "").join("");
  return letters === "" ? fallback : letters.toUpperCase();
}

function Avatar({ initials, size }: { initials: string; size: "small" | "large" }) {
  return <span className={`pl-avatar pl-avatar-${size}`} aria-hidden="true">{initials}</span>;
}

function Choice({ id, selected, children, textValue }: { id: string; selected: boolean; children: ReactNode; textValue: string }) {
  return (
    <MenuItem id={id} textValue={textValue} className="pl-menu-item">
      <span className="pl-menu-check" aria-hidden="true">{selected ? <Check size={14} /> : null}</span>
      {children}
    </MenuItem>
  );
}

interface SubmenuChoice {
  id: string;
  label: string;
  content?: ReactNode;
}

/** A submenu of mutually exclusive choices, the chosen one checked. */
function ChoiceSubmenu({ icon, title, choices, selected, onChoose }: { icon: ReactNode; title: string; choices: SubmenuChoice[]; selected: string; onChoose: (id: Key) => void }) {
  return (
    <SubmenuTrigger>
      <MenuItem className="pl-menu-item" textValue={title}>
        {icon}
        <span className="pl-menu-text">{title}</span>
        <ChevronRight size={14} aria-hidden="true" />
      </MenuItem>
      <Popover className="pl-popover" placement="end top">
        <Menu className="pl-menu" selectionMode="single" selectedKeys={[selected]} onAction={onChoose}>
          {choices.map((choice) => (
            <Choice key={choice.id} id={choice.id} selected={choice.id === selected} textValue={choice.label}>
              {choice.content ?? choice.label}
            </Choice>
          ))}
        </Menu>
      </Popover>
    </SubmenuTrigger>
  );
}

function ThemeSubmenu() {
  const t = useT();
  const { theme } = useServices();
  const setting = useValue(theme.setting);
  return (
    <ChoiceSubmenu icon={<Palette size={16} aria-hidden="true" />} title={t("mainSidebar", "userMenu.theme.title")} selected={setting}
      choices={(useDefinitions()?.themes ?? []).map((value) => ({ id: value, label: t("mainSidebar", `userMenu.theme.${value}`) }))}
      onChoose={(key) => isThemeSetting(key) && theme.setTheme(key)} />
  );
}

function LanguageSubmenu() {
  const t = useT();
  const { locale } = useServices();
  const current = useLanguage();
  const choices = LANGUAGES.map((language) => ({
    id: language.code,
    label: language.name,
    content: (
      <>
        <span className="pl-flag" aria-hidden="true">{language.flag}</span>
        <span lang={language.code}>{language.name}</span>
      </>
    ),
  }));
  return (
    <ChoiceSubmenu icon={<Languages size={16} aria-hidden="true" />} title={t("mainSidebar", "userMenu.language.title")} selected={current}
      choices={choices} onChoose={(key) => isLanguageCode(key) && void locale.setLocale(key)} />
  );
}

export function AccountMenu() {
  const t = useT();
  const { api, toasts } = useServices();
  const resolving = useStoreField<boolean>("UserStore", "isLoadingUser") !== false;
  const signedIn = useStoreField<boolean>("UserStore", "isAuthenticated") === true;
  const user = useStoreField<MirroredUser | null>("UserStore", "currentUser");
  if (resolving) {
    return (
      <Button className="pl-account-button" isDisabled>
        <LoaderCircle className="pl-spin" size={16} aria-hidden="true" />
        <span>{t("mainSidebar", "header.loading")}</span>
      </Button>
    );
  }
  const name = signedIn && user?.name ? user.name : t("mainSidebar", "userMenu.guest");
  const onAccountAction = (key: Key) => {
    const failed = (error: unknown) => console.error("[AccountMenu] Action failed:", error);
    if (key === "signIn") api.userSetShowAuthDialog(true).catch(failed);
    else if (key === "profile") api.uiOpenProfileSettings().catch(failed);
    else if (key === "logOut") {
      const leaving = user?.name || "User";
      api.userLogout().then(
        () => toasts.show({ type: "success", title: [{ text: `${leaving} ` }, { key: "toasts.auth.loggedOut" }] }),
        failed,
      );
    }
  };
  const initials = signedIn ? initialsOf(user?.name ?? "", t("mainSidebar", "userMenu.initials.user")) : t("mainSidebar", "userMenu.initials.guest");
  return (
    <MenuTrigger>
      <Button className="pl-account-button">
        <Avatar initials={initials} size="small" />
        <span className="pl-account-name">{name}</span>
      </Button>
      <Popover className="pl-popover pl-account-popover" placement="bottom start">
        <div className="pl-account-card">
          <Avatar initials={initials} size="large" />
          <div>
            <div className="pl-account-card-name">{name}</div>
            <div className="pl-account-card-detail">{signedIn ? user?.email ?? "" : t("mainSidebar", "userMenu.signInToSync")}</div>
            {signedIn ? <SyncStateLine /> : null}
          </div>
        </div>
        <Menu className="pl-menu" onAction={(key) => onAccountAction(key)}>
          {signedIn ? (
            <MenuItem id="profile" className="pl-menu-item" textValue={t("mainSidebar", "userMenu.profile")}>
              <UserRound size={16} aria-hidden="true" />
              <span className="pl-menu-text">{t("mainSidebar", "userMenu.profile")}</span>
            </MenuItem>
          ) : (
            <MenuItem id="signIn" className="pl-menu-item" textValue={t("mainSidebar", "userMenu.signInCreateAccount")}>
              <LogIn size={16} aria-hidden="true" />
              <span className="pl-menu-text">{t("mainSidebar", "userMenu.signInCreateAccount")}</span>
            </MenuItem>
          )}
          <ThemeSubmenu />
          <LanguageSubmenu />
          {signedIn ? (
            <MenuItem id="logOut" className="pl-menu-item" textValue={t("mainSidebar", "userMenu.logOut")}>
              <LogOut size={16} aria-hidden="true" />
              <span className="pl-menu-text">{t("mainSidebar", "userMenu.logOut")}</span>
            </MenuItem>
          ) : null}
        </Menu>
      </Popover>
    </MenuTrigger>
  );
}
