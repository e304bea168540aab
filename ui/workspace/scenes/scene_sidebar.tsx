// The scene sidebar of the script view: the header ("Scenes", a spinner while the core works on
// the scenes, the menu of the sidebar's three switches), the body (no script, loading, no scenes,
// or the list) and the footer with the scene count. It tells the core it is shown, so the core
// sends the list only while someone reads it.

import { Check, Feather, LoaderCircle, MoreVertical } from "lucide-react";
import { useEffect, useId } from "react";
import { Button, Menu, MenuItem, MenuTrigger, Popover, type Key } from "react-aria-components";
import type { SceneSidebarItem, SceneSidebarStoreState } from "../../bridge/api";
import { useCount } from "../../i18n/use_t";
import { useServices } from "../services";
import { Tip } from "../tooltip";
import { useStoreField } from "../use_store_field";
import { GenerateScenesButton } from "../assistant/assistant_entry_points";
import { SceneList } from "./scene_list";
import { useSceneTexts } from "./scene_texts";

const STORE = "SceneSidebarStore";

function HeaderMenu() {
  const texts = useSceneTexts();
  const { api } = useServices();
  const scrollSync = useStoreField<boolean>("UIStore", "scrollSyncEnabled") === true;
  const showOutlines = useStoreField<boolean>("UIStore", "showOutlinesInSidebar") === true;
  const showComments = useStoreField<boolean>("UIStore", "showSceneNotes") === true;
  const choose = (key: Key) => {
    if (key === "scrollSync") void api.uiToggleScrollSync();
    else if (key === "showOutlines") void api.uiToggleShowOutlinesInSidebar();
    else if (key === "showComments") void api.uiToggleShowSceneNotes();
  };
  const item = (id: string, label: string, checked: boolean) => (
    <MenuItem id={id} className="pl-menu-item" textValue={label}>
      <span className="pl-menu-check" aria-hidden="true">{checked ? <Check size={14} /> : null}</span>
      {label}
    </MenuItem>
  );
  const selected = [scrollSync && "scrollSync", showOutlines && "showOutlines", showComments && "showComments"].filter((k): k is string => !!k);
  return (
    <MenuTrigger>
      <Tip tooltip={texts.options} binding={null}>
        <Button className="pl-icon-button" aria-label={texts.options}><MoreVertical size={16} aria-hidden="true" /></Button>
      </Tip>
      <Popover className="pl-popover" placement="bottom end">
        <Menu className="pl-menu" selectionMode="multiple" selectedKeys={selected} onAction={choose}>
          {item("scrollSync", texts.scrollSync, scrollSync)}
          {item("showOutlines", texts.showOutlines, showOutlines)}
          {item("showComments", texts.showComments, showComments)}
        </Menu>
      </Popover>
    </MenuTrigger>
  );
}

export function SceneSidebar() {
  const texts = useSceneTexts();
  const count = useCount();
  const { api } = useServices();
  const headingId = useId();
  const state = useStoreField<SceneSidebarStoreState["state"]>(STORE, "state") ?? "noScript";
  const busy = useStoreField<boolean>(STORE, "busy") === true;
  const sceneCount = useStoreField<number>(STORE, "sceneCount") ?? 0;
  const items = useStoreField<SceneSidebarItem[]>(STORE, "items") ?? EMPTY;
  const activeSceneId = useStoreField<string | null>(STORE, "activeSceneId") ?? null;
  const showNotes = useStoreField<boolean>("UIStore", "showSceneNotes") === true;
  useEffect(() => {
    void api.scenesWatchSidebar(true).catch(() => undefined);
    return () => void api.scenesWatchSidebar(false).catch(() => undefined);
  }, [api]);

  if (state === "noScript") {
    return <section className="pl-scenes pl-scenes-none" aria-label={texts.title}><p className="pl-scenes-message">{texts.noScript}</p></section>;
  }
  return (
    <section className="pl-scenes" aria-labelledby={headingId} aria-busy={busy || state === "loading" || undefined}>
      <header className="pl-scenes-header">
        <h2 id={headingId} className="pl-scenes-title">{texts.title}</h2>
        {busy ? <LoaderCircle className="pl-spin" size={14} aria-label={texts.loading} /> : null}
        <span className="pl-scenes-header-gap" />
        <HeaderMenu />
      </header>
      <div className="pl-scenes-body">
        {state === "loading" ? (
          <div className="pl-centered-spinner"><LoaderCircle className="pl-spin" size={20} aria-label={texts.loading} /></div>
        ) : state === "empty" ? (
          <div className="pl-scenes-empty">
            <Feather className="pl-scenes-logo" size={48} aria-hidden="true" />
            <p className="pl-scenes-message">{texts.noScenes}</p>
          </div>
        ) : (
          <SceneList items={items} activeSceneId={activeSceneId} showNotes={showNotes} sceneCount={sceneCount} />
        )}
      </div>
      <footer className="pl-scenes-footer">
        <span className="pl-scenes-footer-count">{count("counts", "scenes", state === "loading" ? 0 : sceneCount)}</span>
        <GenerateScenesButton />
      </footer>
    </section>
  );
}

const EMPTY: SceneSidebarItem[] = [];
